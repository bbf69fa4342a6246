// SPDX-License-Identifier: MIT
#pragma once
#include <optional>
#include <string_view>

#include "platform/application.h"

namespace zorvik::cli {

// Qt Core's layouts of the locale named name (C, or language_TERRITORY as QLocale names it),
// taken from Qt at build time (layoutgen.cpp writes the table); nullopt for other names.
std::optional<DateTimeLayout> TableLayout(std::string_view name);

}  // namespace zorvik::cli
