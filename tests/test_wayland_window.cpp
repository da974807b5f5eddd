// The window's own Wayland toplevel against a stand-in compositor run in the test: what the
// window asks for (its title, full screen, the screen's scale), what it sends (buffers of the
// size the compositor configured, damage only where the picture changed, one frame callback
// at a time), and what it takes from the compositor (keys through the compositor's keymap and
// their repeat, the close request, a compositor that goes away).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/events.h"
#include "platform/window/wayland_window.h"
#include "support/screens.h"
#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace {

using platform::window::HostAction;

// Rectangles from both damage requests end up here, whether the client gave surface or buffer
// coordinates. The defaulted equality lets a test compare a whole list of them at once.
struct Damage {
  int x, y, w, h;
  bool operator==(const Damage&) const = default;
};

// One entry per commit that carried a buffer. The size stays 0x0 when the buffer is not a shared
// memory one.
struct Commit {
  int width = 0, height = 0;  // of the buffer attached
  std::vector<Damage> damage;
  int frames = 0;  // frame callbacks asked with it
};

// A compositor with one output, a seat with a keyboard, shared memory, xdg-shell and its
// server-side decorations, on a socket of its own, run on a thread of its own. What the client did
// is kept in `state`, read and changed only through run().
class Compositor {
 public:
  // Touched on the compositor's thread once that thread runs; tests get a copy through state(), so
  // it has to stay copyable.
  struct State {
    std::string title, appId;
    std::vector<Commit> commits;
    int fullscreenRequests = 0;
    int bufferScale = 1;
    // Counted at each commit before any answer, so it falls back to 0 in the same commit unless
    // holdFrames is set.
    int framesHeld = 0;       // frame callbacks not yet answered
    bool holdFrames = false;  // answer no frame callbacks (a window the compositor hides)
    int outputScale = 1;
    std::uint32_t decorationMode = 0;  // what the window asked its decoration to be
  };

  // Everything is set up on the calling thread and the loop's thread starts last, so nothing here
  // needs the mutex. The two environment variables are how a client in this process finds the
  // socket, which is why the compositor must exist before the window connects.
  Compositor() {
    // The process id keeps parallel test processes apart, and the counter keeps apart the
    // compositors made one after another in a single process.
    runtime_ = std::filesystem::temp_directory_path() /
               ("pcscreens-wayland-" + std::to_string(getpid()) + "-" + std::to_string(count_++));
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    // Has to come before the socket is added, because libwayland creates the socket inside this
    // directory.
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    display_ = wl_display_create();
    const char* socket = wl_display_add_socket_auto(display_);
    if (socket) setenv("WAYLAND_DISPLAY", socket, 1);
    wl_display_init_shm(display_);
    // The versions decide which requests can arrive. At 4 a surface has damage_buffer and
    // set_buffer_scale but not yet offset, which came with 5, so that entry may stay null. Raising
    // a version means filling in the handlers it adds.
    wl_global_create(display_, &wl_compositor_interface, 4, this, &Compositor::bindCompositor);
    wl_global_create(display_, &xdg_wm_base_interface, 1, this, &Compositor::bindWmBase);
    // Version 5 brings the release requests, and it covers the keyboard's repeat_info event, which
    // needs at least 4.
    wl_global_create(display_, &wl_seat_interface, 5, this, &Compositor::bindSeat);
    wl_global_create(display_, &wl_output_interface, 2, this, &Compositor::bindOutput);
    wl_global_create(display_, &zxdg_decoration_manager_v1_interface, 1, this,
                     &Compositor::bindDecorations);
    thread_ = std::thread([this] { loop(); });
  }

  // The stop flag is set by a task, so it is written and read on the loop's thread. The join comes
  // next: after it, no other thread uses the display, and the clients and then the display can be
  // destroyed from here.
  ~Compositor() {
    run([this] { stop_ = true; });
    thread_.join();
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
  }

  // Runs `task` on the compositor's thread, with `state` at hand, and waits for it.
  void run(std::function<void()> task) {
    // The ticket is the task's place in the queue: with 3 tasks queued so far this one gets 4, and
    // the wait ends once finished_ reaches 4. A task must not call run() itself, since it would
    // wait on the thread it is running on.
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    const std::size_t ticket = ++queued_;
    // The wait gives up the mutex, so the loop can take the task. As the caller blocks here, a
    // task may capture the caller's locals by reference.
    done_.wait(lock, [&] { return finished_ >= ticket; });
  }
  template <typename T>
  T read(std::function<T(const State&)> f) {
    // The optional spares T a default constructor. It is filled by the time run() returns.
    std::optional<T> value;
    run([&] { value = f(state_); });
    return *value;
  }

  // The compositor's side of the window's life; each on the compositor's thread.
  void pressKey(std::uint32_t code, bool down) {
    // The code is an evdev key code, as the protocol wants it, not the xkb one, which is 8 higher.
    // Without a keyboard the press is dropped silently, so a test should wait for keyboardReady()
    // first.
    run([=, this] {
      if (keyboard_)
        wl_keyboard_send_key(keyboard_, serial_++, 0, code,
                             down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    });
  }
  // Gives the window the keyboard with no keys held, as the empty array says. The modifiers follow
  // the enter event, as the protocol orders them. Nothing is sent until the client has made both
  // its keyboard and its surface.
  void focus() {
    run([this] {
      if (!keyboard_ || !surface_) return;
      wl_array keys;
      wl_array_init(&keys);
      wl_keyboard_send_enter(keyboard_, serial_++, surface_, &keys);
      wl_array_release(&keys);
      wl_keyboard_send_modifiers(keyboard_, serial_++, 0, 0, 0, 0);
    });
  }
  void askToClose() {
    run([this] {
      if (toplevel_) xdg_toplevel_send_close(toplevel_);
    });
  }
  void enterOutput() {
    run([this] {
      if (surface_ && output_) wl_surface_send_enter(surface_, output_);
    });
  }
  // Lifting the hold answers the waiting callbacks at once instead of leaving them for the next
  // commit.
  void holdFrames(bool hold) {
    run([this, hold] {
      state_.holdFrames = hold;
      if (!hold) answerFrames();
    });
  }
  void dropClient() {
    run([this] {
      if (client_) wl_client_destroy(client_);
      client_ = nullptr;
      // Destroying the client destroys its resources too, so these pointers would dangle. Null,
      // they turn focus(), pressKey(), askToClose() and enterOutput() into calls that do nothing.
      surface_ = toplevel_ = xdgSurface_ = keyboard_ = output_ = nullptr;
    });
  }
  // Goes through read() although it ignores the state, because the two pointers belong to the
  // compositor's thread.
  bool keyboardReady() {
    return read<bool>([this](const State&) { return keyboard_ != nullptr && surface_ != nullptr; });
  }
  // A snapshot: it does not follow later commits, so tests that wait for something call this again
  // on each try.
  State state() {
    return read<State>([](const State& s) { return s; });
  }

  // Key repeat the seat announces: 40 a second after 50 ms.
  static constexpr int kRepeatRate = 40, kRepeatDelay = 50;

 private:
  // Each turn handles the client's requests, then the queued tasks, then reports the tasks as
  // finished. The order matters to run(): the events a task sends are flushed towards the client
  // before its caller wakes.
  void loop() {
    wl_event_loop* events = wl_display_get_event_loop(display_);
    while (true) {
      // Queuing a task does not wake the event loop. The 5 ms limit is what bounds a task's wait
      // while the client is silent.
      wl_event_loop_dispatch(events, 5);
      wl_display_flush_clients(display_);
      std::vector<std::function<void()>> tasks;
      {
        std::lock_guard lock(mutex_);
        // The tasks are taken under the lock but run without it, so other threads can queue more
        // in the meantime; those go into the next turn.
        tasks.swap(tasks_);
      }
      for (auto& task : tasks) task();
      wl_display_flush_clients(display_);
      {
        std::lock_guard lock(mutex_);
        // Changed under the mutex that run() waits with, so the notification cannot slip in
        // between its check and its sleep.
        finished_ += tasks.size();
      }
      done_.notify_all();
      // Looked at after the tasks are counted; leaving earlier would strand the destructor in
      // run().
      if (stop_) return;
    }
  }

  // Valid for resources given an implementation here, since each got the compositor as its user
  // data. The frame callbacks have none and must not be passed in.
  static Compositor* of(wl_resource* resource) {
    return static_cast<Compositor*>(wl_resource_get_user_data(resource));
  }
  // Serves the destroy and release requests alike: libwayland leaves it to the handler to destroy
  // the resource.
  static void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

  // A size of 0x0 leaves the choice to the window. Both the toplevel and its xdg_surface must
  // exist, as both are sent to without a check.
  void configureToplevel(int width, int height, bool fullscreen) {
    wl_array states;
    wl_array_init(&states);
    if (fullscreen) {
      // wl_array_add grows the array by one element and returns where to write it.
      auto* state = static_cast<std::uint32_t*>(wl_array_add(&states, sizeof(std::uint32_t)));
      *state = XDG_TOPLEVEL_STATE_FULLSCREEN;
    }
    xdg_toplevel_send_configure(toplevel_, width, height, &states);
    wl_array_release(&states);
    // This event closes the configure sequence: by the protocol, the client applies the toplevel's
    // size and states when it arrives, so it goes last.
    xdg_surface_send_configure(xdgSurface_, serial_++);
  }

  // A callback is good for one done event, so its resource is destroyed right after. The list must
  // be emptied too, or the next call would send to destroyed resources.
  void answerFrames() {
    for (wl_resource* frame : frames_) {
      wl_callback_send_done(frame, 0);
      wl_resource_destroy(frame);
    }
    frames_.clear();
    state_.framesHeld = 0;
  }

  // ---- wl_compositor and wl_surface ----
  static void bindCompositor(wl_client* client, void* data, std::uint32_t version,
                             std::uint32_t id) {
    auto* self = static_cast<Compositor*>(data);
    // Remembered so that dropClient() knows whom to disconnect.
    self->client_ = client;
    // Static because the resource keeps a pointer to the table rather than a copy; the same holds
    // for the other tables below. A null entry has no handler to call, so a window that starts to
    // use that request needs one added here first.
    static const struct wl_compositor_interface kImpl = {
        .create_surface = &Compositor::createSurface,
        .create_region = nullptr,
    };
    wl_resource* r = wl_resource_create(client, &wl_compositor_interface, version, id);
    wl_resource_set_implementation(r, &kImpl, self, nullptr);
  }

  static void createSurface(wl_client* client, wl_resource* compositor, std::uint32_t id) {
    Compositor* self = of(compositor);
    static const struct wl_surface_interface kImpl = {
        .destroy = &Compositor::destroyResource,
        .attach =
            [](wl_client*, wl_resource* s, wl_resource* buffer, std::int32_t, std::int32_t) {
              // Pending until the commit. The buffer may be null, which by the protocol takes the
              // content away; attached_ is set even then, and commit() checks both.
              of(s)->pendingBuffer_ = buffer;
              of(s)->attached_ = true;
            },
        .damage =
            [](wl_client*, wl_resource* s, std::int32_t x, std::int32_t y, std::int32_t w,
               std::int32_t h) {
              of(s)->pending_.damage.push_back({x, y, w, h});
            },
        .frame =
            [](wl_client* c, wl_resource* s, std::uint32_t callback) {
              Compositor* me = of(s);
              // Queued when it is asked for and answered in commit(). The count beside it goes
              // with the pending commit, so a test can tell which commit asked.
              me->frames_.push_back(wl_resource_create(c, &wl_callback_interface, 1, callback));
              ++me->pending_.frames;
            },
        .set_opaque_region = nullptr,
        .set_input_region = nullptr,
        .commit = [](wl_client*, wl_resource* s) { of(s)->commit(); },
        .set_buffer_transform = nullptr,
        .set_buffer_scale = [](wl_client*, wl_resource* s,
                               std::int32_t scale) { of(s)->state_.bufferScale = scale; },
        .damage_buffer =
            [](wl_client*, wl_resource* s, std::int32_t x, std::int32_t y, std::int32_t w,
               std::int32_t h) {
              of(s)->pending_.damage.push_back({x, y, w, h});
            },
        .offset = nullptr,
    };
    // The surface takes the version the client bound wl_compositor with, and that decides whether
    // it may send damage_buffer.
    self->surface_ =
        wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(compositor), id);
    wl_resource_set_implementation(self->surface_, &kImpl, self, nullptr);
  }

  // Applies what was gathered since the last commit. With a buffer it is recorded as a picture.
  // Without one, the first commit after the toplevel exists starts the xdg-shell handshake. Either
  // way the frame callbacks are then answered or held, and the pending state starts afresh.
  void commit() {
    if (attached_ && pendingBuffer_) {
      // Null for a buffer that is not shared memory; the commit is still recorded, with size 0x0.
      if (wl_shm_buffer* shm = wl_shm_buffer_get(pendingBuffer_)) {
        pending_.width = wl_shm_buffer_get_width(shm);
        pending_.height = wl_shm_buffer_get_height(shm);
      }
      state_.commits.push_back(pending_);
      // Read at once, as a copying compositor does: the buffer is the client's again.
      wl_buffer_send_release(pendingBuffer_);
    } else if (toplevel_ && !configured_) {
      // The first commit, before any buffer: the compositor says the size (its choice).
      configured_ = true;
      configureToplevel(0, 0, false);
    }
    // Must be taken before the answer, which empties the list and sets the count to 0.
    state_.framesHeld = static_cast<int>(frames_.size());
    if (!state_.holdFrames) answerFrames();
    // Without the reset, one commit's damage and callback count would show up again in the next
    // one.
    pending_ = Commit{};
    attached_ = false;
    pendingBuffer_ = nullptr;
  }

  // ---- xdg_wm_base, xdg_surface, xdg_toplevel ----
  static void bindWmBase(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    // The pong handler has nothing to do because this compositor sends no ping.
    static const struct xdg_wm_base_interface kImpl = {
        .destroy = &Compositor::destroyResource,
        .create_positioner = nullptr,
        .get_xdg_surface = &Compositor::getXdgSurface,
        .pong = [](wl_client*, wl_resource*, std::uint32_t) {},
    };
    wl_resource* r = wl_resource_create(client, &xdg_wm_base_interface, version, id);
    wl_resource_set_implementation(r, &kImpl, data, nullptr);
  }

  static void getXdgSurface(wl_client* client, wl_resource* base, std::uint32_t id, wl_resource*) {
    Compositor* self = of(base);
    // Acknowledgements are accepted without comparing their serials, so these tests do not check
    // which configure event the window acknowledged.
    static const struct xdg_surface_interface kImpl = {
        .destroy = &Compositor::destroyResource,
        .get_toplevel = &Compositor::getToplevel,
        .get_popup = nullptr,
        .set_window_geometry = nullptr,
        .ack_configure = [](wl_client*, wl_resource*, std::uint32_t) {},
    };
    self->xdgSurface_ = wl_resource_create(client, &xdg_surface_interface, 1, id);
    wl_resource_set_implementation(self->xdgSurface_, &kImpl, self, nullptr);
  }

  static void getToplevel(wl_client* client, wl_resource* surface, std::uint32_t id) {
    Compositor* self = of(surface);
    static const struct xdg_toplevel_interface kImpl = {
        .destroy = &Compositor::destroyResource,
        .set_parent = nullptr,
        .set_title = [](wl_client*, wl_resource* t,
                        const char* title) { of(t)->state_.title = title; },
        .set_app_id = [](wl_client*, wl_resource* t,
                         const char* app) { of(t)->state_.appId = app; },
        .show_window_menu = nullptr,
        .move = nullptr,
        .resize = nullptr,
        .set_max_size = nullptr,
        .set_min_size = [](wl_client*, wl_resource*, std::int32_t, std::int32_t) {},
        .set_maximized = nullptr,
        .unset_maximized = [](wl_client*, wl_resource*) {},
        .set_fullscreen =
            [](wl_client*, wl_resource* t, wl_resource*) {
              ++of(t)->state_.fullscreenRequests;
              // Answers with 800x600, a size no test asks the window for itself, so a buffer of
              // that size shows that the window took the compositor's.
              of(t)->configureToplevel(800, 600, true);
            },
        .unset_fullscreen = [](wl_client*,
                               wl_resource* t) { of(t)->configureToplevel(0, 0, false); },
        .set_minimized = nullptr,
    };
    self->toplevel_ = wl_resource_create(client, &xdg_toplevel_interface, 1, id);
    wl_resource_set_implementation(self->toplevel_, &kImpl, self, nullptr);
  }

  // ---- zxdg_decoration_manager_v1 ----
  static void bindDecorations(wl_client* client, void* data, std::uint32_t version,
                              std::uint32_t id) {
    // The wanted mode is recorded and no configure event is sent in answer.
    static const struct zxdg_decoration_manager_v1_interface kImpl = {
        .destroy = &Compositor::destroyResource,
        .get_toplevel_decoration =
            [](wl_client* c, wl_resource* manager, std::uint32_t decoration, wl_resource*) {
              static const struct zxdg_toplevel_decoration_v1_interface kDecoration = {
                  .destroy = &Compositor::destroyResource,
                  .set_mode = [](wl_client*, wl_resource* d,
                                 std::uint32_t mode) { of(d)->state_.decorationMode = mode; },
                  .unset_mode = [](wl_client*, wl_resource*) {},
              };
              wl_resource* r =
                  wl_resource_create(c, &zxdg_toplevel_decoration_v1_interface, 1, decoration);
              // The decoration inherits the compositor from the manager's user data, which is what
              // lets set_mode reach the state.
              wl_resource_set_implementation(r, &kDecoration, of(manager), nullptr);
            },
    };
    wl_resource* r = wl_resource_create(client, &zxdg_decoration_manager_v1_interface, version, id);
    wl_resource_set_implementation(r, &kImpl, data, nullptr);
  }

  // ---- wl_seat, wl_keyboard, wl_output ----
  static void bindSeat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    static const struct wl_seat_interface kImpl = {
        .get_pointer = nullptr,
        .get_keyboard = &Compositor::getKeyboard,
        .get_touch = nullptr,
        .release = &Compositor::destroyResource,
    };
    wl_resource* r = wl_resource_create(client, &wl_seat_interface, version, id);
    wl_resource_set_implementation(r, &kImpl, data, nullptr);
    // A client learns from this event that there is a keyboard to ask for. Pointer and touch are
    // not announced, which is why their entries can be null.
    wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_KEYBOARD);
  }

  // Sends the keymap and the repeat rate as soon as the keyboard is made, so both are on their way
  // before focus() can send an enter event.
  static void getKeyboard(wl_client* client, wl_resource* seat, std::uint32_t id) {
    Compositor* self = of(seat);
    self->keyboard_ =
        wl_resource_create(client, &wl_keyboard_interface, wl_resource_get_version(seat), id);
    static const struct wl_keyboard_interface kImpl = {.release = &Compositor::destroyResource};
    wl_resource_set_implementation(self->keyboard_, &kImpl, self, nullptr);
    // The US keymap, as a compositor hands it over: in shared memory, ending in a NUL.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The size told to the client counts the closing NUL.
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    // The keymap is announced only if all of it was written; a short write would give the client a
    // size beyond the text.
    if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
      wl_keyboard_send_keymap(self->keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                              static_cast<std::uint32_t>(size));
    }
    // libwayland duplicates the descriptor when it queues the event, so this one can be closed
    // straight away.
    if (fd >= 0) close(fd);
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_keyboard_send_repeat_info(self->keyboard_, kRepeatRate, kRepeatDelay);
  }

  static void bindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto* self = static_cast<Compositor*>(data);
    self->output_ = wl_resource_create(client, &wl_output_interface, version, id);
    // wl_output has no requests at version 2, so there is no table to give.
    wl_resource_set_implementation(self->output_, nullptr, self, nullptr);
    wl_output_send_geometry(self->output_, 0, 0, 400, 300, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test",
                            "test", WL_OUTPUT_TRANSFORM_NORMAL);
    // The refresh rate is in millihertz: 60000 is the 60 Hz the scale test expects.
    wl_output_send_mode(self->output_, WL_OUTPUT_MODE_CURRENT, 2048, 1536, 60000);
    wl_output_send_scale(self->output_, 2);
    // Marks the end of the group, so the client can take geometry, mode and scale together.
    wl_output_send_done(self->output_);
  }

  static inline int count_ = 0;
  std::filesystem::path runtime_;
  wl_display* display_ = nullptr;
  std::thread thread_;
  // Guards tasks_, queued_ and finished_. The members further down need no lock, as they belong to
  // the compositor's thread.
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::function<void()>> tasks_;
  std::size_t queued_ = 0, finished_ = 0;
  bool stop_ = false;

  State state_;
  wl_client* client_ = nullptr;
  wl_resource *surface_ = nullptr, *xdgSurface_ = nullptr, *toplevel_ = nullptr;
  wl_resource *keyboard_ = nullptr, *output_ = nullptr;
  std::vector<wl_resource*> frames_;
  // Collects damage and callback counts between commits, as Wayland's double-buffered surface
  // state does.
  Commit pending_;
  wl_resource* pendingBuffer_ = nullptr;
  bool attached_ = false, configured_ = false;
  std::uint32_t serial_ = 1;
};

class WaylandWindowTest : public testing::Test {
 protected:
  // The compositor is a member and so already runs, with the environment pointing at its socket,
  // when the window connects.
  void SetUp() override {
    std::string error;
    window_ = platform::window::WaylandWindow::connect(
        events_, [this] { ++contentsLost_; }, error);
    ASSERT_TRUE(window_) << error;
    presenter_ = window_->show("hunchlot", "hunchlot", 640, 480, false, true, error);
    ASSERT_TRUE(presenter_) << error;
  }
  // The presenter goes before the window it came from, and both go while the compositor still
  // answers.
  void TearDown() override {
    presenter_.reset();
    window_.reset();
  }

  // Handles the window's events until `done` holds; false when it never does.
  bool until(const std::function<bool()>& done) {
    // Asks for 2000 waits of 10 ms, about 20 s if each lasts its full time, so a failure is slow
    // while a success returns at once. The window's events are handled inside these waits, so a
    // plain sleep would not do.
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      window_->wait(0.01);
    }
    return done();
  }

  // Clearing the changes afterwards makes the next present carry just what the test marks in
  // between.
  void present(pc::Screen& screen) {
    presenter_->present(screen, screen.changes, {true, false});
    screen.changes.clear();
  }

  Compositor compositor_;  // first in, last out
  std::vector<pc::KeyEvent> keys_;
  std::vector<HostAction> hostKeys_;
  platform::window::Events events_{{[this](pc::KeyEvent k) { keys_.push_back(k); },
                                    [this](HostAction a) { hostKeys_.push_back(a); }, nullptr,
                                    nullptr}};
  // Counts the window's calls saying that its contents are gone. The tests take a rise as the sign
  // to mark everything and present again.
  int contentsLost_ = 0;
  std::unique_ptr<platform::window::WaylandWindow> window_;
  std::unique_ptr<platform::window::Presenter> presenter_;
};

TEST_F(WaylandWindowTest, ShowsItselfAndDamagesOnlyWhatChanged) {
  // Read once, without until(): the title, application id and decoration mode must have arrived by
  // the time show() has returned.
  Compositor::State s = compositor_.state();
  EXPECT_EQ(s.title, "hunchlot");
  EXPECT_EQ(s.appId, "hunchlot");
  // The compositor draws the frame.
  EXPECT_EQ(s.decorationMode, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  pc::Screen screen = testing_support::startScreen();
  present(screen);
  // One character changed: with square pixels its 8x16 cell, 40 rows below the window's top.
  screen.chars[2 * 80 + 5] = 'A';
  screen.changes.add({5, 2, 1, 1});
  present(screen);
  ASSERT_TRUE(until([&] { return compositor_.state().commits.size() >= 2; }));
  s = compositor_.state();
  EXPECT_EQ(s.commits.front().width, 640);
  EXPECT_EQ(s.commits.front().height, 480);
  // Column 5 times 8 is 40. The 400-line picture sits (480 - 400) / 2 = 40 rows down, and row 2
  // adds 2 * 16, giving 72.
  EXPECT_EQ(s.commits.back().damage, (std::vector<Damage>{{40, 72, 8, 16}}));
  window_->setTitle("hunchlot (recording)");
  EXPECT_TRUE(until([&] { return compositor_.state().title == "hunchlot (recording)"; }));
}

TEST_F(WaylandWindowTest, FullScreenTakesTheCompositorsSizeAndGivesItBack) {
  pc::Screen screen = testing_support::startScreen();
  present(screen);
  // A scale step: the window takes its new size itself, and keeps it outside full screen.
  window_->resize(1280, 960);
  ASSERT_TRUE(until([&] { return contentsLost_ > 0; }));
  screen.changes.markEverything();
  present(screen);
  ASSERT_TRUE(until([&] { return compositor_.state().commits.back().width == 1280; }));
  // Starts the count again, so that the steps below can tell the first loss (entering full screen)
  // from the second (leaving it).
  contentsLost_ = 0;
  window_->setFullscreen(true);
  ASSERT_TRUE(until([&] { return contentsLost_ > 0; }));
  screen.changes.markEverything();
  present(screen);
  ASSERT_TRUE(until([&] { return compositor_.state().commits.back().width == 800; }));
  EXPECT_EQ(compositor_.state().commits.back().height, 600);
  EXPECT_EQ(compositor_.state().fullscreenRequests, 1);
  window_->setFullscreen(false);
  ASSERT_TRUE(until([&] { return contentsLost_ > 1; }));
  screen.changes.markEverything();
  present(screen);
  // The compositor's configure says 0x0 here, so the 1280x960 comes from the window's own memory
  // of the resize, not from the 640x480 it was first shown with.
  ASSERT_TRUE(until([&] { return compositor_.state().commits.back().width == 1280; }));
  EXPECT_EQ(compositor_.state().commits.back().height, 960);
}

TEST_F(WaylandWindowTest, KeysTheirRepeatAndTheWindowsOwnKeys) {
  // The window asks for its keyboard in answer to the seat's capabilities. Before that, focus()
  // and pressKey() would do nothing and the test would wait in vain.
  ASSERT_TRUE(until([&] { return compositor_.keyboardReady(); }));
  compositor_.focus();
  // Evdev codes; the one for x is also its PC scan code, 45 = 0x2D, checked below.
  constexpr std::uint32_t kX = 45, kF12 = 88;
  compositor_.pressKey(kF12, true);
  compositor_.pressKey(kF12, false);
  ASSERT_TRUE(until([&] { return !hostKeys_.empty(); }));
  EXPECT_EQ(hostKeys_, std::vector<HostAction>{HostAction::Screenshot});
  EXPECT_TRUE(keys_.empty());
  // Held, x repeats as the compositor says; let go, it stops.
  compositor_.pressKey(kX, true);
  // The press and three repeats: with a 50 ms delay and 40 a second, these fall at about 0, 50, 75
  // and 100 ms.
  ASSERT_TRUE(until([&] { return keys_.size() >= 4; }));
  compositor_.pressKey(kX, false);
  for (const pc::KeyEvent& k : keys_) {
    EXPECT_EQ(k.character, 'x');
    EXPECT_EQ(k.scan, 0x2D);
  }
  for (int i = 0; i < 5; ++i) window_->wait(0.01);  // the release taken
  const std::size_t released = keys_.size();
  // Twenty waits of 25 ms, about half a second: a repeat still running would add some 20 keys.
  for (int i = 0; i < 20; ++i) window_->wait(1.0 / Compositor::kRepeatRate);
  EXPECT_EQ(keys_.size(), released);
  EXPECT_EQ(hostKeys_.size(), 1u);
}

TEST_F(WaylandWindowTest, TheCloseRequestClosesTheWindow) {
  EXPECT_FALSE(events_.closed());
  compositor_.askToClose();
  EXPECT_TRUE(until([&] { return events_.closed(); }));
}

TEST_F(WaylandWindowTest, OneFrameCallbackAtATimeAndNoWaitForAHiddenWindow) {
  pc::Screen screen = testing_support::startScreen();
  compositor_.holdFrames(true);
  // The compositor draws the window no more: each present goes out after a short wait, and
  // asks for no second callback while the first is unanswered.
  for (int i = 0; i < 3; ++i) {
    screen.chars[i] = 'A';
    screen.changes.add({i, 0, 1, 1});
    present(screen);
  }
  // Three commits while no callback has been answered show that present() does not block on the
  // compositor for good.
  ASSERT_TRUE(until([&] { return compositor_.state().commits.size() >= 3; }));
  Compositor::State s = compositor_.state();
  int asked = 0;
  for (const Commit& c : s.commits) asked += c.frames;
  EXPECT_EQ(asked, 1);
  compositor_.holdFrames(false);
  // Lets the window take the callback's answer, so that the next present is free to ask for a new
  // one.
  window_->wait(0.01);
  screen.chars[5] = 'B';
  screen.changes.add({5, 0, 1, 1});
  present(screen);
  ASSERT_TRUE(until([&] { return compositor_.state().commits.size() >= 4; }));
  EXPECT_EQ(compositor_.state().commits.back().frames, 1);
}

TEST_F(WaylandWindowTest, TheScreensScaleAndSize) {
  // 2048x1536 pixels at scale 2: 1024x768 for windows, and the window's buffer twice its size.
  ASSERT_TRUE(window_->screenArea());
  EXPECT_EQ(window_->screenArea()->w, 1024);
  EXPECT_EQ(window_->screenArea()->h, 768);
  EXPECT_EQ(window_->refreshRate(), 60);
  compositor_.enterOutput();
  ASSERT_TRUE(until([&] { return contentsLost_ > 0; }));
  pc::Screen screen = testing_support::startScreen();
  present(screen);
  ASSERT_TRUE(until([&] { return !compositor_.state().commits.empty(); }));
  EXPECT_EQ(compositor_.state().bufferScale, 2);
  // 640x480 at scale 2 makes a buffer of 1280x960.
  EXPECT_EQ(compositor_.state().commits.back().width, 1280);
  EXPECT_EQ(compositor_.state().commits.back().height, 960);
}

TEST_F(WaylandWindowTest, ACompositorThatGoesAwayLeavesTheConnectionInError) {
  pc::Screen screen = testing_support::startScreen();
  present(screen);
  compositor_.dropClient();
  // The broken connection is noticed when the window next handles its events, so the error takes
  // some turns to appear.
  EXPECT_TRUE(until([&] { return wl_display_get_error(window_->display()) != 0; }));
  // Drawing on goes nowhere, and nothing waits for the lost compositor.
  screen.changes.markEverything();
  present(screen);
  // These requests have no one to answer them; the test passes by getting through them.
  window_->setFullscreen(true);
  window_->hide();
  EXPECT_NE(wl_display_get_error(window_->display()), 0);
}

}  // namespace
