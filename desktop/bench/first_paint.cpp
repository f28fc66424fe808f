// Measures from outside when a program's page first shows, and what the program holds in memory
// after it: the program need not cooperate, so it times the program and the browsers alike.
//
//   first-paint [--colour RRGGBB] [--min N] [--timeout S] [--memory-after S] [--log FILE] -- COMMAND [ARG...]
//
// Starts COMMAND on $DISPLAY with a fresh, empty HOME and XDG folders ("@TMP@" in an argument
// becomes the run's folder), and watches the whole X screen (re-read on every damage report of
// the server, and at least every 10 ms) until at least N sampled pixels (every second pixel of
// every second row; default 1000) have the colour (default 4f46e5, the page's accent). Then,
// --memory-after seconds later (default 2; 0: no memory figures), it reads the memory of every
// process of the run: COMMAND, its descendants, and helpers that left the tree but carry the
// run's mark in their environment. At last it ends each of them by its pid.
//
// Prints one line: paint_ms=<ms since the launch> footprint_mb=<MB> rss_mb=<MB> procs=<count>.
// The footprint counts every physical page that any process of the run maps once (read from
// /proc/PID/pagemap, whose page frame numbers only root may read; otherwise "NA", with a note on
// standard error): what the program costs when it runs alone. The RSS sum counts shared pages
// once per process.
// Exit status: 0 measured; 1 timed out; 2 COMMAND ended before the colour showed; 3 the colour
// was on the screen before the launch; 4 a usage or X error.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStride = 2;

struct Options {
  unsigned colour = 0x4f46e5;
  long min_pixels = 1000;
  double timeout_s = 30;
  double memory_after_s = 2;
  std::string log = "/dev/null";
  std::vector<std::string> command;
};

int usage() {
  std::fprintf(stderr,
               "usage: first-paint [--colour RRGGBB] [--min N] [--timeout S] [--memory-after S] [--log FILE] -- "
               "COMMAND [ARG...]\n");
  return 4;
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    char* end = nullptr;
    if (arg == "--colour") {
      o.colour = static_cast<unsigned>(std::strtoul(value[0] == '#' ? value + 1 : value, &end, 16));
    } else if (arg == "--min") {
      o.min_pixels = std::strtol(value, &end, 10);
    } else if (arg == "--timeout") {
      o.timeout_s = std::strtod(value, &end);
    } else if (arg == "--memory-after") {
      o.memory_after_s = std::strtod(value, &end);
    } else if (arg == "--log") {
      o.log = value;
      continue;
    } else {
      return std::nullopt;
    }
    if (end == nullptr || *end != '\0' || o.min_pixels < 1) return std::nullopt;
  }
  for (; i < argc; ++i) o.command.emplace_back(argv[i]);
  if (o.command.empty()) return std::nullopt;
  return o;
}

// The root window read through shared memory, with the colour as a pixel value of its visual.
class ScreenWatch {
 public:
  bool open(unsigned rgb) {
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) return false;
    const int screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, screen);
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, m_root, &attributes);
    const Visual* visual = attributes.visual;
    if (attributes.depth < 24 || !XShmQueryExtension(m_display)) return false;
    m_want =
        channel(rgb >> 16, visual->red_mask) | channel(rgb >> 8, visual->green_mask) | channel(rgb, visual->blue_mask);
    m_image = XShmCreateImage(m_display, attributes.visual, attributes.depth, ZPixmap, nullptr, &m_shm,
                              attributes.width, attributes.height);
    if (m_image == nullptr || m_image->bits_per_pixel != 32) return false;
    m_shm.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(m_image->bytes_per_line) * m_image->height, IPC_CREAT | 0600);
    if (m_shm.shmid < 0) return false;
    m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
    m_shm.readOnly = False;
    const bool attached = XShmAttach(m_display, &m_shm) != 0;
    XSync(m_display, False);
    // Freed once both sides have let go of it.
    shmctl(m_shm.shmid, IPC_RMID, nullptr);
    return attached;
  }

  // Counts sampled pixels of the colour, stopping at `enough`; -1 when the screen cannot be read.
  long count(long enough) {
    if (XShmGetImage(m_display, m_root, m_image, 0, 0, AllPlanes) == 0) return -1;
    long hits = 0;
    const auto want = static_cast<std::uint32_t>(m_want);
    for (int y = 0; y < m_image->height && hits < enough; y += kStride) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(m_image->data + static_cast<long>(y) * m_image->bytes_per_line);
      for (int x = 0; x < m_image->width; x += kStride) hits += (row[x] & 0xffffffU) == want ? 1 : 0;
    }
    return hits;
  }

  // Starts the server's damage reports for the whole screen.
  void watch() {
    int error_base = 0;
    if (XDamageQueryExtension(m_display, &m_damage_event, &error_base)) {
      m_damage = XDamageCreate(m_display, m_root, XDamageReportNonEmpty);
    }
    XSync(m_display, False);
  }

  // Waits until the server reports damage or `ms` have passed, and takes the reports.
  void wait(int ms) {
    pollfd pfd{ConnectionNumber(m_display), POLLIN, 0};
    if (XPending(m_display) == 0) poll(&pfd, 1, ms);
    while (XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
      if (m_damage != 0 && event.type == m_damage_event + XDamageNotify)
        XDamageSubtract(m_display, m_damage, None, None);
    }
  }

 private:
  static unsigned long channel(unsigned value, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<unsigned long>(value & 0xff) << shift;
  }

  Display* m_display = nullptr;
  Window m_root = 0;
  XImage* m_image = nullptr;
  XShmSegmentInfo m_shm{};
  unsigned long m_want = 0;
  Damage m_damage = 0;
  int m_damage_event = 0;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every live process of the run: `root`, its descendants, and any process with `mark` in its environment.
std::set<pid_t> run_processes(pid_t root, const std::string& mark) {
  std::map<pid_t, pid_t> parent;
  std::set<pid_t> run;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const std::string stat = read_text(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size() || stat[close + 2] == 'Z') continue;
    parent[pid] = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
    const std::string environment = read_text(entry.path() / "environ");
    if (environment.find(std::string("\0", 1) + mark + '\0') != std::string::npos ||
        environment.starts_with(mark + '\0')) {
      run.insert(pid);
    }
  }
  if (parent.contains(root)) run.insert(root);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent) {
      if (run.contains(ppid) && run.insert(pid).second) grew = true;
    }
  }
  return run;
}

struct Memory {
  std::optional<double> footprint_mb;
  double rss_mb = 0;
  std::size_t processes = 0;
};

// Adds the page frames of `pid`'s resident mappings to `frames`.
void add_frames(pid_t pid, std::set<std::uint64_t>& frames) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  const int pagemap = ::open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return;
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::vector<std::uint64_t> entries;
  std::string line;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  while (std::getline(smaps, line)) {
    unsigned long long a = 0;
    unsigned long long b = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &a, &b) == 2 && line.find('-') < line.find(' ')) {
      start = a;
      end = b;
      continue;
    }
    unsigned long kib = 0;
    if (std::sscanf(line.c_str(), "Rss: %lu kB", &kib) != 1 || kib == 0) continue;
    entries.resize((end - start) / page);
    const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    if (pread(pagemap, entries.data(), static_cast<std::size_t>(bytes), static_cast<off_t>(start / page * 8)) !=
        bytes) {
      continue;
    }
    constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
    constexpr std::uint64_t kFrame = (std::uint64_t{1} << 55) - 1;
    for (const std::uint64_t e : entries) {
      if ((e & kPresent) != 0 && (e & kFrame) != 0) frames.insert(e & kFrame);
    }
  }
  ::close(pagemap);
}

Memory memory_of(const std::set<pid_t>& pids) {
  Memory memory;
  std::set<std::uint64_t> frames;
  for (const pid_t pid : pids) {
    const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmRSS:");
    if (at == std::string::npos) continue;  // a kernel thread, or gone meanwhile
    memory.rss_mb += std::strtod(status.c_str() + at + 6, nullptr) / 1024.0;
    ++memory.processes;
    add_frames(pid, frames);
  }
  if (!frames.empty()) {
    memory.footprint_mb = static_cast<double>(frames.size()) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
  }
  return memory;
}

// Ends every process of the run by its pid: TERM, then KILL what is left after 3 s.
void end_run(pid_t root, const std::string& mark) {
  for (const pid_t pid : run_processes(root, mark)) kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  std::set<pid_t> left;
  do {
    waitpid(root, nullptr, WNOHANG);
    left = run_processes(root, mark);
    if (left.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  for (const pid_t pid : left) kill(pid, SIGKILL);
  waitpid(root, nullptr, 0);
}

// A fresh profile for every run; the GL shader cache alone is kept across runs, as on a machine
// whose graphics stack has been used before.
void use_fresh_home(const fs::path& dir) {
  if (std::getenv("XAUTHORITY") == nullptr && std::getenv("HOME") != nullptr) {
    const fs::path cookie = fs::path(std::getenv("HOME")) / ".Xauthority";
    if (fs::exists(cookie)) setenv("XAUTHORITY", cookie.c_str(), 1);
  }
  for (const char* name : {"home", "config", "cache", "data", "state"}) fs::create_directories(dir / name);
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  if (std::getenv("MESA_SHADER_CACHE_DIR") == nullptr) {
    const fs::path cache = fs::temp_directory_path() / "zephrune-bench-gl-cache";
    fs::create_directories(cache);
    setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
  }
}

bool alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) return usage();
  ScreenWatch screen;
  if (!screen.open(options->colour)) {
    std::fprintf(stderr, "first-paint: cannot read the screen of %s through shared memory\n",
                 std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "(DISPLAY unset)");
    return 4;
  }
  if (screen.count(options->min_pixels) >= options->min_pixels) {
    std::fprintf(stderr, "first-paint: #%06x is on the screen already; close the window that shows it\n",
                 options->colour);
    return 3;
  }
  screen.watch();

  char dir_template[] = "/tmp/first-paint.XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return 4;
  const fs::path dir = dir_template;
  const std::string mark = "ZEPHRUNE_FIRST_PAINT_RUN=" + dir.filename().string();
  std::vector<std::string> command = options->command;
  for (std::string& arg : command) {
    for (std::size_t at = arg.find("@TMP@"); at != std::string::npos; at = arg.find("@TMP@", at)) {
      arg.replace(at, 5, dir.string());
    }
  }
  std::vector<char*> args;
  for (std::string& arg : command) args.push_back(arg.data());
  args.push_back(nullptr);
  const int log = ::open(options->log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

  const auto launched = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    use_fresh_home(dir);
    putenv(const_cast<char*>(mark.c_str()));
    const int null = ::open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  if (log >= 0) ::close(log);

  int status = 0;
  std::optional<double> paint_ms;
  const auto deadline = launched + std::chrono::duration<double>(options->timeout_s);
  while (true) {
    const auto read_at = Clock::now();
    const long hits = screen.count(options->min_pixels);
    if (hits < 0) {
      std::fprintf(stderr, "first-paint: cannot read the screen\n");
      status = 4;
      break;
    }
    if (hits >= options->min_pixels) {
      paint_ms = std::chrono::duration<double, std::milli>(read_at - launched).count();
      break;
    }
    if (read_at > deadline) {
      std::fprintf(stderr, "first-paint: #%06x did not show within %.0f s\n", options->colour, options->timeout_s);
      status = 1;
      break;
    }
    if (!alive(child)) {
      std::fprintf(stderr, "first-paint: %s ended before #%06x showed\n", command[0].c_str(), options->colour);
      status = 2;
      break;
    }
    // A short pause bounds the reads while the screen keeps changing.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    screen.wait(10);
  }

  if (paint_ms) {
    std::printf("paint_ms=%.1f", *paint_ms);
    if (options->memory_after_s > 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(options->memory_after_s));
      const Memory memory = memory_of(run_processes(child, mark));
      if (memory.footprint_mb) {
        std::printf(" footprint_mb=%.1f", *memory.footprint_mb);
      } else {
        std::printf(" footprint_mb=NA");
        std::fprintf(stderr, "first-paint: the footprint needs root (page frame numbers of /proc/PID/pagemap)\n");
      }
      std::printf(" rss_mb=%.1f procs=%zu", memory.rss_mb, memory.processes);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  end_run(child, mark);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
