// The program's entry: the arguments as UTF-8, on to run().
#include <string>
#include <vector>

#include "cli.h"
#include "files/interrupt.h"
#include "system.h"

#ifdef _WIN32
#include "files/system.h"

// Wide arguments, so that file names outside the ANSI code page arrive whole.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(txtseal::files::narrow(argv[i]));
  txtseal::cli::adoptUserLocale();
  txtseal::files::interrupt::installHandlers();
  return txtseal::cli::run(args);
}
#else
int main(int argc, char** argv) {
  txtseal::cli::holdStandardStreams();
  txtseal::cli::adoptUserLocale();
  txtseal::files::interrupt::installHandlers();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return txtseal::cli::run(args);
}
#endif
