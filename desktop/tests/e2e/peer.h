// Node peers on loopback that print "PORT <n>" and then one JSON line per request they log.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"

namespace zephrune::e2e {

class NodePeer {
 public:
  NodePeer(const std::string& script, std::vector<std::string> arguments, const TempDir& dir) {
    std::vector<std::string> argv = {"node", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    m_process = std::make_unique<Process>(argv, std::vector<std::string>{}, dir.path());
    eventually([&] { return m_process->stdout_text().find('\n') != std::string::npos; }, 20s);
    const std::string first = m_process->stdout_text();
    if (first.starts_with("PORT ")) m_port = std::stoi(first.substr(5, first.find('\n') - 5));
  }

  int port() const { return m_port; }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  /// Every JSON line logged so far.
  std::vector<nlohmann::json> lines() const {
    std::vector<nlohmann::json> out;
    std::istringstream text(m_process->stdout_text());
    std::string line;
    std::getline(text, line);  // the PORT line
    while (std::getline(text, line)) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }

 private:
  std::unique_ptr<Process> m_process;
  int m_port = 0;
};

}  // namespace zephrune::e2e
