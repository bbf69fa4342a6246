// SPDX-License-Identifier: MIT
#include "qt/qtclipboard.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "qt/qttext.h"

namespace zorvik::qt {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Deadline = SteadyClock::time_point;

Deadline After(int ms) { return SteadyClock::now() + std::chrono::milliseconds(ms); }

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char ch : latin1) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

}  // namespace

std::string ClipboardBytes(std::string_view utf8) {
  std::size_t lone = 0;  // line ends that grow by one byte
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\n' || (utf8[i] == '\r' && (i + 1 == utf8.size() || utf8[i + 1] != '\n')))
      ++lone;
    else if (utf8[i] == '\r')
      ++i;  // CR LF stays as it is
  }
  std::string out;
  out.reserve(utf8.size() + lone);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (c == '\r' || c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The CLIPBOARD selection over an X connection of our own, so that waiting for its owner has
// a deadline and leaves Qt's connection alone.
class X11Selection {
 public:
  static std::unique_ptr<X11Selection> Open() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return nullptr;
    }
    return std::unique_ptr<X11Selection>(new X11Selection(c, screenNumber));
  }

  ~X11Selection() { xcb_disconnect(c_); }
  X11Selection(const X11Selection&) = delete;
  X11Selection& operator=(const X11Selection&) = delete;

  bool broken() const { return xcb_connection_has_error(c_) != 0; }

  bool hasOwner() {
    XcbPtr<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
    return r && r->owner != XCB_NONE;
  }

  // The text as UTF-8 (empty when the clipboard holds none); nothing when the owner did not
  // answer a step within timeoutMs, or took more than five of them for all (a large text
  // comes in many steps).
  std::optional<std::string> readText(int timeoutMs) {
    Drain();
    if (!hasOwner()) return std::string();
    const Deadline last = After(5 * timeoutMs);
    for (const xcb_atom_t target : {utf8_, textPlainUtf8_, xcb_atom_t{XCB_ATOM_STRING}}) {
      xcb_convert_selection(c_, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
      xcb_flush(c_);
      XcbPtr<xcb_generic_event_t> e = WaitFor(
          [this](const xcb_generic_event_t* ev) {
            return (ev->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
                   reinterpret_cast<const xcb_selection_notify_event_t*>(ev)->requestor == window_;
          },
          std::min(After(timeoutMs), last));
      if (!e) return std::nullopt;
      if (reinterpret_cast<xcb_selection_notify_event_t*>(e.get())->property == XCB_NONE)
        continue;  // not in this form; the owner may have another
      std::string bytes;
      if (!TakeProperty(&bytes, timeoutMs, last)) return std::nullopt;
      if (target == XCB_ATOM_STRING) return Latin1ToUtf8(bytes);
      return bytes;
    }
    return std::string();
  }

 private:
  X11Selection(xcb_connection_t* c, int screenNumber) : c_(c) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    window_ = xcb_generate_id(c_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;  // for texts sent in pieces
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    clipboard_ = Atom("CLIPBOARD");
    utf8_ = Atom("UTF8_STRING");
    textPlainUtf8_ = Atom("text/plain;charset=utf-8");
    incr_ = Atom("INCR");
    property_ = Atom("ZORVIK_SELECTION");
  }

  xcb_atom_t Atom(const char* name) {
    XcbPtr<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : XCB_NONE;
  }

  // Events left from an earlier read mean nothing now.
  void Drain() {
    while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(c_)}) {
    }
  }

  template <typename Match>
  XcbPtr<xcb_generic_event_t> WaitFor(Match match, Deadline deadline) {
    for (;;) {
      while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(c_)})
        if (match(e.get())) return e;
      if (broken()) return nullptr;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      if (left.count() <= 0) return nullptr;
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    }
  }

  XcbPtr<xcb_get_property_reply_t> GetAndDelete() {
    return XcbPtr<xcb_get_property_reply_t>(xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x3FFFFFFF),
        nullptr));
  }

  static void Append(std::string* out, const xcb_get_property_reply_t& r) {
    out->append(static_cast<const char*>(xcb_get_property_value(&r)),
                static_cast<std::size_t>(xcb_get_property_value_length(&r)));
  }

  bool TakeProperty(std::string* out, int timeoutMs, Deadline last) {
    XcbPtr<xcb_get_property_reply_t> r = GetAndDelete();
    if (!r) return false;
    if (r->type != incr_) {
      Append(out, *r);
      return true;
    }
    // A large text comes in pieces, each once we have taken the one before; an empty piece
    // ends it.
    for (;;) {
      XcbPtr<xcb_generic_event_t> e = WaitFor(
          [this](const xcb_generic_event_t* ev) {
            if ((ev->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
            return p->window == window_ && p->atom == property_ &&
                   p->state == XCB_PROPERTY_NEW_VALUE;
          },
          std::min(After(timeoutMs), last));
      if (!e) return false;
      XcbPtr<xcb_get_property_reply_t> piece = GetAndDelete();
      if (!piece) return false;
      if (xcb_get_property_value_length(piece.get()) == 0) return true;
      Append(out, *piece);
    }
  }

  xcb_connection_t* c_;
  xcb_window_t window_ = XCB_NONE;
  xcb_atom_t clipboard_ = XCB_NONE, utf8_ = XCB_NONE, textPlainUtf8_ = XCB_NONE, incr_ = XCB_NONE,
             property_ = XCB_NONE;
};

QtClipboard::QtClipboard(QObject* parent) : QObject(parent) {
  isX11_ = QGuiApplication::platformName() == QLatin1String("xcb");
  connect(QGuiApplication::clipboard(), &QClipboard::changed, this, &QtClipboard::modeChanged);
}

QtClipboard::~QtClipboard() = default;

X11Selection* QtClipboard::x11() {
  if (!isX11_) return nullptr;
  if (x11_ && x11_->broken()) x11_.reset();
  if (!x11_) x11_ = X11Selection::Open();
  return x11_.get();
}

std::string QtClipboard::text() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Our own text is read in this process; asking the X server for it would wait for
  // ourselves.
  if (X11Selection* x = clipboard->ownsClipboard() ? nullptr : x11()) {
    std::optional<std::string> utf8 = x->readText(kReadTimeoutMs);
    if (!utf8) {
      x11_.reset();  // a late answer must not be taken for the next read's
      return std::string();
    }
    return ClipboardBytes(*utf8);
  }
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (!data || !data->hasText()) return std::string();
  return ClipboardBytes(data->text().toUtf8().toStdString());
}

void QtClipboard::clear() {
  ++ownCall_;
  QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
  --ownCall_;
  clearedByUs_ = true;
}

void QtClipboard::setText(const std::string& bytes) {
  QString text = ScreenText(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  auto* data = new QMimeData;
  data->setText(text);
  ours_ = data;
  ++ownCall_;
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  --ownCall_;
  clearedByUs_ = false;
}

// Whether the clipboard is still empty since our clear. Asked without waiting on any owner.
bool QtClipboard::stillAsWeLeftIt() {
  if (X11Selection* x = x11()) return !x->hasOwner();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  return !data || data->formats().isEmpty();
}

void QtClipboard::modeChanged(QClipboard::Mode mode) {
  if (mode != QClipboard::Clipboard || ownCall_ > 0) return;
  // X11 tells of our own changes again once the server has made them.
  if (ours_ && QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) == ours_) return;
  if (clearedByUs_) {
    if (stillAsWeLeftIt()) return;
    clearedByUs_ = false;
  }
  if (onChange) onChange();
}

}  // namespace zorvik::qt
