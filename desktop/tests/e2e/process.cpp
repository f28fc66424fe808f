// Child processes and temporary folders for the end-to-end tests.
#include "e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// The parent's own environment, copied into the child's before the `env` entries are applied.
extern char** environ;

namespace zephrune::e2e {

TempDir::TempDir() {
  std::random_device random;
  m_path = std::filesystem::temp_directory_path() / ("zephrune-e2e-" + std::to_string(random()));
  std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when the folder or something in it
  // cannot be removed.
  std::filesystem::remove_all(m_path, ignored);
}

Process::Process(std::vector<std::string> argv, std::vector<std::string> env, const std::filesystem::path& log_dir) {
  // Numbers each Process in this test program, so children that share one log folder get their own
  // out-N.log and err-N.log.
  static int counter = 0;
  const std::string stem = std::to_string(++counter);
  m_out = log_dir / ("out-" + stem + ".log");
  m_err = log_dir / ("err-" + stem + ".log");

  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& entry : env) {
    const bool unset = entry.find('=') == std::string::npos;
    // The match key always ends with "=", so the bare entry "HOME" removes "HOME=/x" but not
    // "HOMEDIR=/y", and "A=1" replaces any earlier "A=" entry before adding itself.
    const std::string name = unset ? entry + "=" : entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
    if (!unset) environment.push_back(entry);
  }
  std::vector<char*> c_argv;
  for (auto& a : argv) c_argv.push_back(a.data());
  c_argv.push_back(nullptr);
  std::vector<char*> c_env;
  for (auto& e : environment) c_env.push_back(e.data());
  c_env.push_back(nullptr);

  // A peer that ends when its input closes (the fake service) lives exactly as long as we do.
  int input[2];
  // O_CLOEXEC keeps the pipe out of later children; the dup2 onto descriptor 0 gives this child an
  // inheritable copy of the read end.
  if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  m_stdin = input[1];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawnp searches PATH, so argv[0] may be a bare name such as "node" or "minisign".
  const int error = posix_spawnp(&m_pid, c_argv[0], &actions, nullptr, c_argv.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Process::~Process() {
  // Kills only a child that has not been reaped yet, then closes its input.
  if (!m_status) kill();
  if (m_stdin >= 0) ::close(m_stdin);
}

std::optional<ExitStatus> Process::wait(std::chrono::milliseconds timeout) {
  // The status is cached because the pid cannot be reaped twice.
  if (m_status) return m_status;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // WNOHANG polls without blocking, every 20 ms until the deadline.
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
      ExitStatus out;
      out.exited = WIFEXITED(status);
      out.code = out.exited ? WEXITSTATUS(status) : -1;
      out.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      m_status = out;
      return m_status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void Process::kill() {
  if (m_status || m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  // Reaps the killed child so it does not stay a zombie.
  wait(5s);
}

std::string preload(const std::filesystem::path& library, const TempDir& dir) {
  const std::filesystem::path copy = dir.path() / library.filename();
  std::filesystem::copy_file(library, copy, std::filesystem::copy_options::overwrite_existing);
  return "LD_PRELOAD=" + copy.string();
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::size_t copy_with_installer_kind(const std::filesystem::path& from, const std::filesystem::path& to,
                                     std::string_view code) {
  std::string bytes = read_file(from);
  const std::string marker = "__ZEPHRUNE_INSTALLER_KIND_UNK";
  std::size_t changed = 0;
  // The code overwrites the marker's last characters in place: with "APP", the 29-character marker
  // keeps its first 26 and ends in "APP"; the next search starts at the same offset.
  for (std::size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at), ++changed) {
    bytes.replace(at + marker.size() - code.size(), code.size(), code);
  }
  std::ofstream(to, std::ios::binary) << bytes;
  // owner_all on its own gives mode 0700.
  std::filesystem::permissions(to, std::filesystem::perms::owner_all);
  return changed;
}

// Rereads the whole log on each call, so the text grows as the child writes.
std::string Process::stdout_text() const { return read_file(m_out); }
std::string Process::stderr_text() const { return read_file(m_err); }

}  // namespace zephrune::e2e
