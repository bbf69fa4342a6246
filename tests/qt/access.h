// SPDX-License-Identifier: MIT
#pragma once
#include <QAbstractButton>
#include <QAccessible>
#include <QKeySequence>
#include <QLabel>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

namespace zorvik::test {

// What a screen reader or the keyboard misses among the controls a window shows, as Qt's
// accessibility bridge tells them: a control that takes the focus without a name, an
// accelerator that two controls have (a button's own, or a label's for its buddy), and a
// button without one. One line each; none when all is well.
inline std::vector<std::string> AccessProblems(QWidget* window) {
  std::vector<std::string> problems;
  std::map<QString, std::vector<std::string>> keys;
  const auto nameOf = [](QWidget* w) {
    const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
  };
  const auto what = [&](QWidget* w) {
    if (!w->objectName().isEmpty()) return w->objectName().toStdString();
    return (QString::fromUtf8(w->metaObject()->className()) + " \"" + nameOf(w) + '"')
        .toStdString();
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (a && a->state().focusable && nameOf(w).isEmpty()) problems.push_back("no name: " + what(w));
    QKeySequence key;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      key = b->shortcut();
      if (key.isEmpty() && w->focusPolicy() != Qt::NoFocus)
        problems.push_back("no accelerator: " + what(w));
    } else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) {
      key = QKeySequence::mnemonic(l->text());
    }
    if (!key.isEmpty()) keys[key.toString().toUpper()].push_back(what(w));
  }
  for (const auto& [key, owners] : keys) {
    if (owners.size() < 2) continue;
    std::string line = key.toStdString() + " twice:";
    for (const auto& o : owners) line += " " + o;
    problems.push_back(line);
  }
  return problems;
}

}  // namespace zorvik::test
