// The stop key grab and raw click events on an X connection of our own.
#include "Capture/X11/X11Monitor.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>

#include "Capture/X11/X11Connection.h"

namespace zoetra {

namespace {

// Keysyms name a symbol, not a physical key. The server grabs by keycode, which depends on the
// keyboard mapping, so lockVariants() translates both of these at run time.
constexpr xcb_keysym_t keysymTwo = 0x32;        // "2"
constexpr xcb_keysym_t keysymNumLock = 0xff7f;  // Num_Lock
constexpr uint16_t stopModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

}  // namespace

// Two paths lead into drain(): the socket becoming readable, and the event loop about to go to
// sleep. Without a dispatcher on the thread only the first is connected, and sync() remains the
// way to drain by hand.
X11Monitor::X11Monitor(const QString& display, QObject* parent)
    : QObject(parent), x_(std::make_unique<X11Connection>(display)) {
  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(x_->get()), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &X11Monitor::drain);
  // Replies read while waiting on a request can leave events queued in xcb with nothing left on
  // the socket; the notifier alone would not see them.
  if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &X11Monitor::drain);
}

// Both calls return at once when their feature is off, so neither sends anything for a key or
// click watch that was never turned on.
X11Monitor::~X11Monitor() {
  releaseStopKey();
  watchClicks(false);
}

// Besides returning the lock masks, this refreshes stopKeycode_ (0 when no key gives "2"), so it
// must run before the keycode is used. X matches a passive grab on the exact modifier state, hence
// one variant for each mix of Caps Lock and Num Lock.
std::vector<uint16_t> X11Monitor::lockVariants() {
  uint16_t numLock = 0;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x_->get());
  std::unique_ptr<xcb_keycode_t, XcbFree> numLockCodes(xcb_key_symbols_get_keycode(symbols, keysymNumLock));
  std::unique_ptr<xcb_keycode_t, XcbFree> twoCodes(xcb_key_symbols_get_keycode(symbols, keysymTwo));
  xcb_key_symbols_free(symbols);
  stopKeycode_ = twoCodes ? twoCodes.get()[0] : 0;
  const XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(x_->get(), xcb_get_modifier_mapping(x_->get()), nullptr));
  if (mapping && numLockCodes) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // Num Lock has no fixed modifier bit, so the eight rows of the modifier map are searched for
    // one of its keycodes. Found in row 4, it gives 1 << 4 = 0x10, and the variants become 0,
    // 0x02, 0x10 and 0x12.
    for (int modifier = 0; modifier < 8 && !numLock; ++modifier)
      for (int i = 0; i < perModifier; ++i)
        for (const xcb_keycode_t* code = numLockCodes.get(); *code != XCB_NO_SYMBOL; ++code)
          if (codes[modifier * perModifier + i] == *code) numLock = static_cast<uint16_t>(1u << modifier);
  }
  std::vector<uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
  if (numLock) variants.insert(variants.end(), {numLock, static_cast<uint16_t>(numLock | XCB_MOD_MASK_LOCK)});
  return variants;
}

bool X11Monitor::grabStopKey() {
  if (grabbed_) return true;
  const auto variants = lockVariants();
  if (stopKeycode_ == 0) {
    qCWarning(lcCapture) << "no key gives \"2\"; the stop key is not available";
    return false;
  }
  try {
    // Each request is checked, so a combination held by another client arrives here as an
    // exception rather than later as an event in drain().
    for (uint16_t lock : variants)
      x_->check(xcb_grab_key_checked(x_->get(), 1, x_->root(), stopModifiers | lock, stopKeycode_,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                "grabbing the stop key");
  } catch (const std::system_error& e) {
    qCWarning(lcCapture) << "the stop key is taken:" << e.what();
    // A failure may come after some variants were already grabbed. Ungrabbing with any modifier
    // drops those too, so the key is held in all variants or in none.
    xcb_ungrab_key(x_->get(), stopKeycode_, x_->root(), XCB_MOD_MASK_ANY);
    xcb_flush(x_->get());
    return false;
  }
  grabbed_ = true;
  return true;
}

void X11Monitor::releaseStopKey() {
  if (!grabbed_) return;
  for (uint16_t lock : lockVariants())
    xcb_ungrab_key(x_->get(), stopKeycode_, x_->root(), static_cast<uint16_t>(stopModifiers | lock));
  xcb_flush(x_->get());
  grabbed_ = false;
}

bool X11Monitor::watchClicks(bool on) {
  if (on == clicks_) return true;
  xcb_connection_t* c = x_->get();
  if (on) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present) return false;
    // The client has to announce its XInput version before using version 2 requests, and the
    // server answers with the one it will speak: 2.1 is refused here, 2.2 and 3.0 pass.
    const XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2))
      return false;
    inputOpcode_ = extension->major_opcode;
  }
  // The request reads the mask words directly behind the header, so the two members must stay
  // adjacent and in this order. The 1 in the header counts those words, and a zero word deselects
  // the event.
  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS} : 0u};
  try {
    x_->check(xcb_input_xi_select_events_checked(c, x_->root(), 1, &mask.head), "watching clicks");
  } catch (const std::system_error& e) {
    qCWarning(lcCapture) << "clicks cannot be watched:" << e.what();
    return false;
  }
  clicks_ = on;
  return true;
}

void X11Monitor::sync() {
  // The reply itself is of no interest. The server answers in order, so once it is here, every
  // event sent before it has been read and waits in xcb's queue for drain().
  std::free(xcb_get_input_focus_reply(x_->get(), xcb_get_input_focus(x_->get()), nullptr));
  drain();
}

void X11Monitor::drain() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(x_->get())) {
    handle(event);
    std::free(event);
  }
  // A broken connection does not recover, and its socket can keep reporting itself readable.
  // Turning the notifier off stops the wakeups, and testing it first keeps the message to one even
  // though drain() still runs before each sleep.
  if (xcb_connection_has_error(x_->get()) && notifier_->isEnabled()) {
    qCWarning(lcCapture) << "the X connection for the stop key and clicks broke";
    notifier_->setEnabled(false);
  }
}

void X11Monitor::handle(xcb_generic_event_t* event) {
  // The top bit only marks events sent by another client through SendEvent; masking it off leaves
  // the type. Type 0 is an error of a request that was not checked.
  const uint8_t type = event->response_type & 0x7f;
  if (type == 0) {
    const auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
    qCWarning(lcCapture) << "X error" << error->error_code << "on request" << error->major_code;
    return;
  }
  if (type == XCB_KEY_PRESS) {
    const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Only the Ctrl and Shift bits are compared, since the state also carries the locks: 0x15 with
    // Num Lock on 0x10 still matches 0x05.
    if (grabbed_ && key->detail == stopKeycode_ && (key->state & stopModifiers) == stopModifiers)
      emit stopKeyPressed();
    return;
  }
  if (type != XCB_GE_GENERIC) return;
  const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
  // Extensions share this one event type and are told apart by major opcode. The clicks_ test
  // drops presses that were still queued when watching was turned off.
  if (generic->extension != inputOpcode_ || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS || !clicks_)
    return;
  const auto* press = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
  // The pointer is asked for its root position and the root child under it, as of this request
  // rather than of the press. Events read while waiting for the reply stay queued, and the loop in
  // drain() picks them up.
  const XcbReply<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(x_->get(), xcb_query_pointer(x_->get(), x_->root()), nullptr));
  if (!pointer) return;
  emit buttonPressed(static_cast<int>(press->detail), QPoint(pointer->root_x, pointer->root_y),
                     pointer->child);
}

}  // namespace zoetra
