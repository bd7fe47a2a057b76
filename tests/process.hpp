#pragma once

// Runs a program with an exact argument list in a given directory and captures its standard
// output and exit status.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace brelkom::testing {

struct ProcessResult {
  std::string output;  // standard output, as the program wrote it
  int status = -1;     // exit status, or -1 when the program could not be started
};

#ifdef _WIN32

// One argument quoted as the C runtime splits a command line: backslashes double only before a
// quote.
inline std::string quoteArgument(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  return quoted.append(backslashes * 2, '\\').append("\"");
}

inline ProcessResult runProgram(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments,
                                const std::filesystem::path& directory) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    return {};
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::string commandLine = quoteArgument(program.string());
  for (const auto& argument : arguments) {
    commandLine.append(" ").append(quoteArgument(argument));
  }
  // the arguments are UTF-8, as the program takes them: passed on in UTF-16, whole
  std::wstring wideCommandLine(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, commandLine.data(),
                                                   static_cast<int>(commandLine.size()), nullptr, 0)),
      L'\0');
  MultiByteToWideChar(CP_UTF8, 0, commandLine.data(), static_cast<int>(commandLine.size()),
                      wideCommandLine.data(), static_cast<int>(wideCommandLine.size()));
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(program.wstring().c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE, 0,
                     nullptr, directory.wstring().c_str(), &startup, &process);
  CloseHandle(writeEnd);
  ProcessResult result;
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      result.output.append(buffer, got);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    result.status = static_cast<int>(status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(readEnd);
  return result;
}

#else

struct RunOptions {
  std::optional<rlim_t> fileSizeLimit;  // writes past this size fail (EFBIG)
  std::optional<uid_t> user;            // run as this user (and its group of the same number)
  std::optional<rlim_t> openFilesLimit =
      std::nullopt;  // as ulimit -n: opening more files fails (EMFILE)
};

struct StartedProgram {
  pid_t pid = -1;
  int output = -1;  // the read end of its standard output
};

// Starts a program; finishProgram collects it. Everything the child needs is built before the
// fork, so that the child calls nothing but system calls.
inline StartedProgram startProgram(const std::filesystem::path& program,
                                   const std::vector<std::string>& arguments,
                                   const std::filesystem::path& directory,
                                   const RunOptions& options = {}) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    const rlimit noCore{0, 0};  // the crashes that tests bring about leave no core file
    setrlimit(RLIMIT_CORE, &noCore);
    if (options.fileSizeLimit) {
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.openFilesLimit) {
      const rlimit limit{*options.openFilesLimit, *options.openFilesLimit};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.user && (setgid(*options.user) != 0 || setuid(*options.user) != 0)) {
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  return {child, pipeEnds[0]};
}

// Reads what is left of the program's output, waits for it to end and gives its exit status,
// 128 + N when signal N killed it. `output` holds what was read from it before.
inline ProcessResult finishProgram(const StartedProgram& started, std::string output = "") {
  ProcessResult result{std::move(output)};
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(started.output, buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(started.output);
  int status = 0;
  if (started.pid > 0 && waitpid(started.pid, &status, 0) == started.pid) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return result;
}

inline ProcessResult runProgram(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments,
                                const std::filesystem::path& directory,
                                const RunOptions& options = {}) {
  return finishProgram(startProgram(program, arguments, directory, options));
}

#endif

}  // namespace brelkom::testing
