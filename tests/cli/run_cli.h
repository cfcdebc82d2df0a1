// Runs the real txtseal-cli as a process of its own: arguments, bytes for its
// standard input, and what it wrote to standard output and error with its
// exit status. The process has no terminal (a session of its own on Linux, no
// console on Windows), as in a script, and runs in the locale given: on Linux
// LC_ALL, with the locales compiled into the build tree (LOCPATH) and no
// other locale variable; on Windows, where a process's locale is the
// system's, the test's own.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace txtseal::cli::testing {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Where the program's standard output goes: a file read back afterwards,
// nowhere (the program is started without it), or (Linux) a full device.
enum class StandardOutput { File, None, Full };

#ifndef _WIN32
// The test's environment without its locale, and the locale given.
inline std::vector<std::string> environmentIn(const std::string& locale) {
  std::vector<std::string> variables;
  for (char** v = environ; *v; ++v) {
    const std::string_view variable(*v);
    const std::string_view name = variable.substr(0, variable.find('='));
    if (name == "LANG" || name == "LANGUAGE" || name == "LOCPATH" || name.starts_with("LC_")) continue;
    variables.emplace_back(variable);
  }
  variables.push_back("LC_ALL=" + locale);
  variables.push_back(std::string("LOCPATH=") + TXTSEAL_TEST_LOCALES);
  return variables;
}
#endif

// The streams go through files in dir, so that no pipe can fill up.
inline Ran runCli(const std::filesystem::path& dir, const std::vector<std::string>& args,
                  const std::string& input = {}, StandardOutput to = StandardOutput::File,
                  [[maybe_unused]] const std::string& locale = "C") {
  const auto in = dir / "stdin.bin", out = dir / "stdout.bin", err = dir / "stderr.bin";
  writeBytes(in, input);
  Ran ran;
#ifdef _WIN32
  std::wstring line = L"\"" + std::filesystem::path(TXTSEAL_CLI_PATH).wstring() + L"\"";
  for (const std::string& arg : args) line += L" \"" + std::filesystem::path(std::u8string(arg.begin(), arg.end())).wstring() + L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const auto open = [&](const std::filesystem::path& p, DWORD access, DWORD disposition) {
    return CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition, 0, nullptr);
  };
  HANDLE hin = open(in, GENERIC_READ, OPEN_EXISTING);
  HANDLE hout = open(out, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE herr = open(err, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = hin;
  startup.hStdOutput = to == StandardOutput::File ? hout : nullptr;
  startup.hStdError = herr;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    ran.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ran.err = "the test could not start txtseal-cli: CreateProcessW failed with error " + std::to_string(GetLastError());
  }
  CloseHandle(hin);
  CloseHandle(hout);
  CloseHandle(herr);
#else
  std::vector<std::string> argv{TXTSEAL_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  writeBytes(out, "");
  if (to == StandardOutput::File) {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else if (to == StandardOutput::Full) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addclose(&actions, 1);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // no controlling terminal
  std::vector<std::string> variables = environmentIn(locale);
  std::vector<char*> environment;
  for (std::string& v : variables) environment.push_back(v.data());
  environment.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, pointers.data(), environment.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
#endif
  ran.out = readBytes(out);
  if (ran.err.empty()) ran.err = readBytes(err);
  return ran;
}

}  // namespace txtseal::cli::testing
