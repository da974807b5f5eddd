#include "platform/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>

#include "kit/escaped.h"
#include "kit/gif_recorder.h"
#include "kit/live_host.h"
#include "kit/speed.h"
#include "kit/stop_signals.h"
#include "pc/clock.h"
#include "pc/render.h"
#include "platform/terminal/capabilities.h"
#include "platform/terminal/flow_control.h"
#include "platform/terminal/graphics_cells.h"
#include "platform/terminal/job_control.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/layout.h"
#include "platform/terminal/painter.h"
#include "platform/terminal/sixel_image.h"
#include "platform/terminal/terminal_view.h"

namespace platform {

namespace {

using terminal::KeyDecoder;
using Clock = std::chrono::steady_clock;

constexpr double kFramePeriod = 1.0 / 60;  // at most this many presents a second
// For the answer to the device attributes query: a terminal that answers does so at once.
constexpr double kAttributesTimeout = 0.2;
// The input is looked at without waiting at most this often: keys are taken this much later at
// worst, and a program polling the keys in a loop makes a system call a millisecond, not a poll.
constexpr double kLookInterval = 0.001;
// How long the terminal may take to accept the restore sequence at the end (or at a suspend)
// before the program gives up on it: at a normal end, and once a stop signal has come.
constexpr double kRestoreTimeout = 5.0, kRestoreTimeoutStopping = 0.5;
// How long the terminal may take at the end to answer the questions still open.
constexpr double kAnswersTimeout = 1.0;
// A terminal that answered before and leaves a question unanswered this long has a client that
// stopped reading: the connection is given up as a lost one.
constexpr double kUnreadLimit = 60.0;

// The line shown while the terminal is smaller than the screens need.
std::string tooSmallLine(int columns, int rows) {
  return "enlarge the terminal to " + std::to_string(terminal::kNeedColumns) + "x" +
         std::to_string(terminal::kNeedRows) + " (now " + std::to_string(columns) + "x" +
         std::to_string(rows) + ") or press Ctrl+C to end";
}

// Window size changes, suspension and continuation, noted by the handlers and acted on at the
// host's next call.
volatile std::sig_atomic_t gResized = 0, gSuspend = 0, gContinued = 0;
extern "C" void noteResize(int) {
  gResized = 1;
}
extern "C" void noteSuspend(int) {
  gSuspend = 1;
}
extern "C" void noteContinue(int) {
  gContinued = 1;
}

// Whether standard error goes to the same terminal as standard output.
bool stderrIsTerminal() {
  struct stat out {
  }, err{};
  return isatty(STDERR_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
         fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

// The terminal's input and output: its settings and modes, the descriptor written to without
// blocking with the bytes the terminal has not taken yet, and what it sends, read through the
// key decoder.
class TerminalIo {
 public:
  ~TerminalIo();
  // Reads the terminal's settings and takes the sequences of `caps`; false with `error` when
  // the settings cannot be read (needed unless `lines`: a file or pipe then does). `term`
  // names the terminal type for the key decoder.
  bool open(const char* term, const terminal::Capabilities& caps, bool lines, bool keepCtrlC,
            std::string& error);
  const std::string& bell() const { return bell_; }
  // Seconds since open.
  double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  void enterModes();
  void leaveModes();
  void closeOutput();
  // The shell may have changed the settings while the program was stopped: taken anew.
  void rereadSettings() {
    if (settingsSaved_) tcgetattr(in_, &saved_);
  }
  // Queues `bytes` for the terminal and writes what it takes now.
  void send(std::string_view bytes);
  // Writes what is queued as far as the terminal takes it; true once all is out.
  bool flush();
  // After a frame: asks where the terminal is, when the flow control wants to know.
  void ask();
  // Whether a frame may go out now as far as the bytes the terminal has not shown go.
  bool mayPaint() { return lines_ || flow_.mayPaint(now()); }
  bool drained() const { return queue_.empty(); }
  // Waits for the restore sequence to go out, a few seconds at most.
  void flushForRestore(double started);
  // Reads the answers to the questions still open, which would reach the shell as typed text
  // once the settings are back: a second at most.
  void awaitAnswers(double started);
  // Reads what the terminal sent, waiting up to `timeout` seconds for it (kNever: no limit);
  // the keys go into `keys` (dropped when null).
  void readInput(double timeout, pc::KeyQueue* keys);
  // Asks for the device attributes: whether the terminal announces sixel graphics.
  bool detectSixel(pc::KeyQueue* keys);
  // Whether the terminal answered that question.
  bool answeredAttributes() const { return attributes_.has_value(); }
  // The terminal's size in cells and pixels (zeros when not known).
  winsize size() const;
  // The terminal is gone (hung up, closed).
  bool lost() const { return lost_; }

 private:
  void openOutput();
  void drainWakeFd();

  int in_ = STDIN_FILENO, out_ = STDOUT_FILENO;
  // The descriptor written to, non-blocking: one opened for this host alone, so that the flag
  // does not reach the shell sharing standard output, else standard output itself.
  int tty_ = STDOUT_FILENO;
  bool ownTty_ = false, outputOpen_ = false;
  int sharedFlags_ = -1;  // standard output's flags, while this host has made it non-blocking
  // Bytes for the terminal not yet written: at most one frame and a few short sequences. A
  // frame is only composed when everything before it is out; while the terminal takes nothing
  // the frames in between are dropped, and the next one carries all they changed.
  std::string queue_;
  std::size_t sent_ = 0;
  termios saved_{};
  bool settingsSaved_ = false;  // saved_ holds the terminal's settings
  bool modes_ = false;          // the terminal is in our modes
  bool lines_ = false;          // plain lines: the output is left as the terminal likes it
  bool keepCtrlC_ = false;
  std::string enter_, leave_, bell_;
  bool alternateScreen_ = false;  // leaving gives the shell's screen back (else it is cleared)
  std::unique_ptr<KeyDecoder> decoder_;
  terminal::FlowControl flow_;
  bool lost_ = false;
  std::optional<std::vector<long>> attributes_;
  Clock::time_point start_ = Clock::now();
  double lookedAt_ = -1;  // when the last look at the input ended
};

// The terminal under the live host core: raw keys through the decoder, text cells, graphics
// cells or sixel pictures, the bell, and the terminal given back at the end.
class TerminalBackend final : public pc::Backend {
 public:
  ~TerminalBackend() override;
  bool open(const TerminalOptions& options, std::string& error);

  double now() override { return io_.now(); }
  void waitInput(double deadline, pc::Purpose purpose) override;
  bool paint(const pc::Screen& screen, const pc::Changes& changed, pc::Phases phases,
             double at) override;
  double refreshAfter(double at) override { return at + kFramePeriod; }
  void tone(double frequency, double seconds) override;
  bool restore(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop,
               int status) override;

 private:
  void installHandlers();
  void removeHandlers();
  void enterModes();
  pc::KeyQueue* keys() { return attached() ? &host().keys() : nullptr; }
  void readInput(double timeout) { io_.readInput(timeout, keys()); }
  // Acts on signals and a lost connection; throws pc::Stop when the run must end.
  void checkEvents();
  void querySize();
  // Keeps the program paused while the terminal is too small.
  void ensureFits();

  TerminalIo io_;
  std::unique_ptr<terminal::TerminalView> view_;
  std::string note_;  // a line for the restored screen: the mode asked for was not there
  std::string output_;
  terminal::Layout layout_;  // the cells drawn, at most a fixed area whatever the size

  struct sigaction previous_[3] = {};
  bool handlers_ = false;
};

constexpr int kHostSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

TerminalIo::~TerminalIo() {
  leaveModes();
  closeOutput();
}

TerminalBackend::~TerminalBackend() {
  io_.leaveModes();
  removeHandlers();
}

void TerminalIo::openOutput() {
  if (outputOpen_) return;
  outputOpen_ = true;
  // A description of our own for the same terminal takes O_NONBLOCK without changing the one
  // the shell and the other standard streams share.
  struct stat shared {
  }, own{};
  const char* name = ttyname(out_);
  const int fd = name ? ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd >= 0 && fstat(fd, &own) == 0 && fstat(out_, &shared) == 0 && isatty(fd) &&
      own.st_rdev == shared.st_rdev) {
    tty_ = fd;
    ownTty_ = true;
    return;
  }
  if (fd >= 0) ::close(fd);
  // Else standard output itself, its flags given back whenever the terminal is given back.
  tty_ = out_;
  ownTty_ = false;
  const int flags = fcntl(out_, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK) && fcntl(out_, F_SETFL, flags | O_NONBLOCK) == 0)
    sharedFlags_ = flags;
}

void TerminalIo::closeOutput() {
  if (!outputOpen_) return;
  outputOpen_ = false;
  if (ownTty_) {
    ::close(tty_);
    ownTty_ = false;
  } else if (sharedFlags_ >= 0) {
    fcntl(out_, F_SETFL, sharedFlags_);
    sharedFlags_ = -1;
  }
  tty_ = out_;
}

void TerminalBackend::installHandlers() {
  gResized = 0;
  gSuspend = 0;
  gContinued = 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < 3; ++i) {
    const int number = kHostSignals[i];
    action.sa_handler = number == SIGWINCH  ? noteResize
                        : number == SIGTSTP ? noteSuspend
                                            : noteContinue;
    sigaction(number, &action, &previous_[i]);
  }
  handlers_ = true;
}

void TerminalBackend::removeHandlers() {
  if (!handlers_) return;
  for (std::size_t i = 0; i < 3; ++i) sigaction(kHostSignals[i], &previous_[i], nullptr);
  handlers_ = false;
}

bool TerminalIo::open(const char* term, const terminal::Capabilities& caps, bool lines,
                      bool keepCtrlC, std::string& error) {
  lines_ = lines;
  keepCtrlC_ = keepCtrlC;
  settingsSaved_ = tcgetattr(in_, &saved_) == 0;
  if (!settingsSaved_ && !lines_) {
    error = std::string("cannot read the terminal's settings (") + std::strerror(errno) + ")";
    return false;
  }
  // Alternate screen, cursor hidden, no autowrap (the last cell must not scroll), plain colours.
  enter_ = caps.enterAlternate + caps.hideCursor + caps.noWrap + "\x1b[0m\x1b[H\x1b[2J";
  leave_ = caps.wrap + caps.showCursor + caps.leaveAlternate;
  alternateScreen_ = !caps.enterAlternate.empty();
  bell_ = caps.bell;
  if (lines_) {
    enter_.clear();
    leave_.clear();
    if (!isatty(out_)) bell_.clear();
  }
  decoder_ = std::make_unique<KeyDecoder>(term ? term : "");
  start_ = Clock::now();
  return true;
}

bool TerminalBackend::open(const TerminalOptions& options, std::string& error) {
  // Lines work on any terminal, file or pipe: nothing to set up beyond the key reading.
  if (!options.text && !onTerminal()) {
    // A player connected over SSH without a terminal never typed the option: they are told
    // how to connect instead.
    const char* ssh = std::getenv("SSH_CONNECTION");
    error = ssh && *ssh ? "this game needs a terminal: connect with ssh -t"
                        : "--terminal needs standard input and output on a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  const terminal::Capabilities caps = terminal::capabilitiesFor(
      term, std::getenv("COLORTERM"), std::getenv("TERM_PROGRAM"), terminal::readTerminfo(term));
  // A terminal that cannot move its cursor is written to as lines.
  const bool lines = options.text || !caps.addressing;
  if (!io_.open(term, caps, lines, options.keepCtrlC, error)) return false;
  view_ = std::make_unique<terminal::TerminalView>(caps.colours, lines);
  startOfDay_ = pc::localSecondsOfDay();
  installHandlers();
  enterModes();
  if (lines && !options.text) {
    const std::string which =
        term && *term ? "TERM=" + pc::escaped(term) : "a terminal without TERM";
    io_.send(which + " cannot move the cursor: the screen is written as lines of text\n");
  }
  querySize();
  bool sixel = false;
  switch (lines ? TerminalOptions::Graphics::Blocks : options.graphics) {
    case TerminalOptions::Graphics::Blocks:
    case TerminalOptions::Graphics::Quadrants:
    case TerminalOptions::Graphics::Sextants:
      break;
    case TerminalOptions::Graphics::Sixel:
      // Asked for: kept unless the terminal says it has none (its answer without sixel, or a
      // kind of terminal that never has them); said once the screen is given back.
      sixel = caps.asksSixel && (io_.detectSixel(keys()) || !io_.answeredAttributes());
      if (!sixel) {
        note_ = "the terminal does not show sixel images: drawn with ";
        note_ += caps.cells == terminal::CellShape::Sextants ? "sextants" : "half blocks";
        note_ += " instead";
      }
      break;
    case TerminalOptions::Graphics::Detect:
      sixel = caps.asksSixel && io_.detectSixel(keys());
      break;
  }
  view_->setGraphics(sixel, terminal::cellShapeFor(options.graphics, caps.cells));
  // A player over SSH pays for every byte: cells beyond the picture's pixels are not sent.
  view_->setDetailCap(std::getenv("SSH_CONNECTION") != nullptr);
  return true;
}

bool TerminalIo::detectSixel(pc::KeyQueue* keys) {
  // The primary device attributes: a terminal with sixel graphics lists 4.
  send("\x1b[c");
  const double until = now() + kAttributesTimeout;
  while (!attributes_ && !lost_) {
    const double left = until - now();
    if (left <= 0) break;
    readInput(left, keys);
    pc::throwOnStopSignal();
  }
  return attributes_ && terminal::announcesSixel(*attributes_);
}

void TerminalIo::enterModes() {
  termios raw = saved_;
  // Raw input, but Ctrl+Z still suspends, and the terminal's interrupt and quit characters
  // (Ctrl+C, Ctrl+\) raise SIGINT and SIGQUIT, which end the run in order; with keepCtrlC they
  // are keys for the program.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  if (!lines_) raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // lines end as the terminal likes
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  if (keepCtrlC_) {
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  } else {
    // What the terminal still has to send must not be cut short by the interrupt: a sequence
    // broken off would leave the terminal in its middle when it is given back.
    raw.c_lflag |= NOFLSH;
  }
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // At once: waiting for earlier output to drain could take for ever.
  if (settingsSaved_) tcsetattr(in_, TCSANOW, &raw);
  openOutput();
  modes_ = true;
  send(enter_);
  ask();
}

void TerminalBackend::enterModes() {
  io_.enterModes();
  view_->invalidate();
  if (attached()) host().repaint();
}

void TerminalIo::leaveModes() {
  if (!modes_) return;
  modes_ = false;
  const double started = now();
  if (!lines_) {
    // The cursor at the bottom left, where the shell's next line goes; without an alternate
    // screen the program's screen is cleared first.
    std::string bytes = alternateScreen_ ? "\x1b[0m" : "\x1b[0m\x1b[H\x1b[2J";
    const winsize shown = size();
    bytes += "\x1b[" + std::to_string(shown.ws_row > 0 ? shown.ws_row : 999) + ";1H";
    send(bytes + leave_);
  }
  flushForRestore(started);
  awaitAnswers(started);
  // The settings at once, whether or not the terminal took the sequence.
  if (settingsSaved_) tcsetattr(in_, TCSANOW, &saved_);
}

void TerminalIo::send(std::string_view bytes) {
  if (lost_) return;
  queue_.append(bytes);
  flow_.sent(bytes.size());
  flush();
}

void TerminalIo::ask() {
  if (lines_ || !flow_.wantsQuery()) return;
  send(terminal::FlowControl::kQuery);
  flow_.asked(now());
}

bool TerminalIo::flush() {
  while (sent_ < queue_.size() && !lost_) {
    const ssize_t n = ::write(tty_, queue_.data() + sent_, queue_.size() - sent_);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (pc::caughtStopSignal() != 0) break;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      lost_ = true;  // the terminal is gone
    }
  }
  if (sent_ < queue_.size() && !lost_) return false;
  queue_.clear();
  sent_ = 0;
  return true;
}

void TerminalIo::flushForRestore(double started) {
  while (!flush()) {
    const double limit =
        started + (pc::caughtStopSignal() != 0 ? kRestoreTimeoutStopping : kRestoreTimeout);
    const double left = limit - now();
    if (left <= 0) return;
    // A stop signal that comes now shortens the wait.
    pollfd p[2] = {{tty_, POLLOUT, 0}, {pc::stopSignalWakeFd(), POLLIN, 0}};
    const int ms = static_cast<int>(std::ceil(std::min(left, 1.0) * 1000));
    if (::poll(p, p[1].fd >= 0 ? 2 : 1, ms) > 0) {
      if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) lost_ = true;
      if (p[1].revents & POLLIN) drainWakeFd();
    }
  }
}

void TerminalIo::awaitAnswers(double started) {
  while (flow_.awaitingAnswer() && !lost_) {
    const double limit =
        started + (pc::caughtStopSignal() != 0 ? kRestoreTimeoutStopping : kAnswersTimeout);
    const double left = limit - now();
    if (left <= 0) return;
    readInput(left, nullptr);
  }
}

void TerminalIo::drainWakeFd() {
  char bytes[64];
  if (const int fd = pc::stopSignalWakeFd(); fd >= 0) {
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
  }
}

void TerminalIo::readInput(double timeout, pc::KeyQueue* keys) {
  if (auto deadline = decoder_->deadline()) timeout = std::min(timeout, *deadline - now());
  if (flow_.awaitingAnswer()) timeout = std::min(timeout, kUnreadLimit - flow_.waiting(now()));
  // A look that does not wait, this soon after the last one and with no output waiting, would
  // find what that one found: it is left out (a tick's checks after its sleep make no call).
  if (timeout <= 0 && drained() && now() - lookedAt_ < kLookInterval) return;
  // Input, a stop signal, and the terminal taking output again when some is waiting.
  pollfd fds[3] = {{in_, POLLIN, 0}, {pc::stopSignalWakeFd(), POLLIN, 0}, {tty_, POLLOUT, 0}};
  const nfds_t count = drained() ? 2 : 3;
  const int ms = timeout >= 1e6 ? -1 : static_cast<int>(std::ceil(std::max(timeout, 0.0) * 1000));
  const int ready = ::poll(fds, count, ms);
  lookedAt_ = now();
  const pollfd& p = fds[0];
  if (ready > 0) {
    if (fds[1].revents & POLLIN) drainWakeFd();
    if (count == 3 && fds[2].revents) {
      if (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        lost_ = true;
      } else {
        flush();
      }
    }
    if (p.revents & POLLIN) {
      char buffer[4096];
      const ssize_t n = ::read(in_, buffer, sizeof buffer);
      if (n > 0) {
        decoder_->push(std::string_view(buffer, static_cast<std::size_t>(n)), now());
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        lost_ = true;
      }
    } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      lost_ = true;
    }
  }
  while (auto input = decoder_->next(now())) {
    if (input->kind == terminal::TerminalInput::DeviceAttributes) {
      attributes_ = input->attributes;
    } else if (input->kind == terminal::TerminalInput::Status) {
      flow_.answered(now());
    } else if (keys) {
      flow_.keyArrived();
      keys->push(input->key);
    }
  }
  if (flow_.waiting(now()) > kUnreadLimit) lost_ = true;
}

winsize TerminalIo::size() const {
  winsize size{};
  if (ioctl(out_, TIOCGWINSZ, &size) != 0) size = winsize{};
  return size;
}

void TerminalBackend::querySize() {
  const winsize size = io_.size();
  layout_ = terminal::layoutTerminal(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel);
  if (view_->lines()) layout_.tooSmall = false;  // lines fit any width
}

void TerminalBackend::checkEvents() {
  pc::throwOnStopSignal();
  // A lost connection ends the run as the hangup signal does.
  if (io_.lost()) throw pc::Stop{pc::StopReason::Signal, SIGHUP};
  // Ctrl+Z is ignored where nothing could continue the program (see job_control.h).
  if (gSuspend && !terminal::canBeSuspended()) gSuspend = 0;
  if (gSuspend) {
    gSuspend = 0;
    io_.leaveModes();
    io_.closeOutput();
    // Stop as the default action would, with the terminal given back first.
    struct sigaction plain {
    }, ours{};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGTSTP, &plain, &ours);
    std::raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    gContinued = 1;
  }
  if (gContinued) {
    gContinued = 0;
    io_.rereadSettings();
    enterModes();
    gResized = 1;
  }
  if (gResized) {
    gResized = 0;
    querySize();
    view_->resized();
    host().repaint();
  }
}

void TerminalBackend::ensureFits() {
  checkEvents();
  if (!layout_.tooSmall) return;
  bool shown = false;
  while (layout_.tooSmall) {
    if (!shown && io_.drained()) {
      std::string line = "\x1b[0m\x1b[2J\x1b[H";
      const std::string say = tooSmallLine(layout_.columns, layout_.rows);
      line.append(say, 0, std::min<std::size_t>(say.size(), layout_.columns));
      io_.send(line);
      view_->overwritten();
      shown = true;
    }
    // Keys typed meanwhile are not the program's: they are dropped, not kept for later. Ctrl+C
    // as a key (--keep-ctrl-c) still ends the run, as the line says.
    pc::KeyQueue dropped;
    io_.readInput(pc::kNever, &dropped);  // a resize interrupts the wait
    while (auto key = dropped.pop()) {
      if (key->character == 3) throw pc::Stop{pc::StopReason::Signal, SIGINT};
    }
    const bool resized = gResized;
    checkEvents();
    if (resized) shown = false;
  }
  host().repaint();
  view_->invalidate();
}

void TerminalBackend::waitInput(double deadline, pc::Purpose purpose) {
  // A program that pauses has finished what it wrote: it is said now (the line it was
  // writing too when it waits for a key).
  if (view_->lines() && (purpose == pc::Purpose::Key || purpose == pc::Purpose::Tick) &&
      io_.flush()) {
    output_.clear();
    view_->settle(
        purpose == pc::Purpose::Key && deadline > now() ? pc::Moment::KeyWait : pc::Moment::Pause,
        output_);
    io_.send(output_);
  }
  readInput(deadline - now());
  ensureFits();
}

bool TerminalBackend::paint(const pc::Screen& screen, const pc::Changes& changed, pc::Phases phases,
                            double at) {
  // The terminal has not taken the last frame yet, or has not shown enough of what it took:
  // this one is dropped, what it changed stays pending for the next.
  if (!io_.flush() || !io_.mayPaint()) return false;
  output_.clear();
  view_->paint(screen, changed, phases, layout_, output_);
  io_.send(output_);
  io_.ask();
  host().recordScreen(screen, phases, at);
  return true;
}

void TerminalBackend::tone(double, double seconds) {
  checkEvents();
  if (seconds <= 0) return;  // a stop: the bell has rung already
  // The bell stands for the tone; the tone's length still counts for the end of the program.
  // A bell behind output the terminal has not taken would ring late: it is left out.
  if (io_.flush()) io_.send(io_.bell());
}

bool TerminalBackend::restore(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop*,
                              int) {
  const double started = now();
  if (view_->lines()) {
    output_.clear();
    view_->end(screen, output_);
    io_.send(output_);
  }
  io_.leaveModes();
  if (!note_.empty()) {
    io_.send(note_ + "\n");
    io_.flushForRestore(started);
  }
  if (!outcome.report.empty() && !io_.lost() && !stderrIsTerminal()) {
    // The report stays visible on the restored screen, above the shell's prompt; standard
    // error, when it is this terminal, shows it there already.
    io_.send(std::string(pc::withoutLineEnd(outcome.report)) + "\n");
    io_.flushForRestore(started);
  }
  io_.closeOutput();
  removeHandlers();
  return true;
}

}  // namespace

bool onTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<pc::Host> makeTerminalHost(const TerminalOptions& options, std::string& error) {
  auto backend = std::make_unique<TerminalBackend>();
  TerminalBackend& terminal = *backend;
  pc::LiveSettings settings;
  settings.programName = options.programName;
  settings.speed = options.speed;
  settings.drawsCursorPhases = false;  // the terminal blinks its own cursor
  settings.recordPath = options.recordPath;
  settings.makeRecorder = pc::makeGifRecorder;
  std::unique_ptr<pc::LiveHost> host =
      pc::startLiveHost(std::move(backend), std::move(settings), error);
  if (!host) return nullptr;
  if (!terminal.open(options, error)) return nullptr;
  return host;
}

}  // namespace platform
