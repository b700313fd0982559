// timer: calls action_cb every TIME milliseconds while RUN is YES. It has no
// widget and is never mapped, so its handlers run on the unmapped element.
#include "callback.h"
#include "element.h"

#include <cstdlib>
#include <memory>

namespace {

struct Timer : tk::State {
  guint source = 0;
  gint64 started = 0;  // microseconds, monotonic
};

Timer& timer(tk::Element& e) {
  if (!e.state) e.state = std::make_unique<Timer>();
  return e.data<Timer>();
}

gboolean on_tick(gpointer data) {
  // The callback may stop or destroy the timer; both remove this source.
  tk::call(*static_cast<tk::Element*>(data), "action_cb");
  return G_SOURCE_CONTINUE;
}

void stop(tk::Element& e) {
  Timer& t = timer(e);
  if (t.source) g_source_remove(t.source);
  t.source = 0;
}

void start(tk::Element& e) {
  stop(e);
  const char* v = tk::stored(e, "TIME");
  const int ms = v ? std::atoi(v) : 0;
  if (ms <= 0) return;
  Timer& t = timer(e);
  t.started = g_get_monotonic_time();
  t.source = g_timeout_add(static_cast<guint>(ms), on_tick, &e);
}

bool set_run(tk::Element& e, const char* v) {
  if (tk::is_yes(v))
    start(e);
  else
    stop(e);
  return false;
}

const char* get_run(tk::Element& e) { return timer(e).source ? "YES" : "NO"; }

bool set_time(tk::Element& e, const char* v) {
  // A running timer takes the new interval at once.
  if (timer(e).source) {
    e.attrs["TIME"] = v ? v : "";
    start(e);
  }
  return true;
}

const char* get_elapsed(tk::Element& e) {
  Timer& t = timer(e);
  if (!t.source) return "0";
  return tk::ret_printf("%lld", static_cast<long long>((g_get_monotonic_time() - t.started) / 1000));
}

const char* get_wid(tk::Element& e) {
  return tk::ret_printf("%d", timer(e).source ? static_cast<int>(timer(e).source) : -1);
}

const tk::AttrDef attributes[] = {
    {"TIME", nullptr, set_time, nullptr, tk::ATTR_NOT_MAPPED},
    {"RUN", "NO", set_run, get_run, tk::ATTR_NOT_MAPPED},
    {"ELAPSEDTIME", nullptr, nullptr, get_elapsed, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
    {"WID", nullptr, nullptr, get_wid, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
};
const char* const callbacks[] = {"action_cb"};

const tk::ClassDef timer_class{
    .name = "timer",
    .children = tk::Children::NONE,
    .unmap = stop,
    .attributes = attributes,
    .callbacks = callbacks,
};

}  // namespace

extern const tk::Module timer_module{&timer_class, nullptr};
