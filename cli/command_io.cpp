#include "command_io.h"

#include "files/system.h"
#include "messages.h"
#include "system.h"

namespace txtseal::cli {

void fail(std::string message) { throw Failure{kExitFailed, std::move(message)}; }
void usage(std::string message) { throw Failure{kExitUsage, std::move(message)}; }

std::string nameOf(const std::string& path) { return path == "-" ? tr("standard input") : path; }
std::string outputNameOf(const std::string& path) { return path == "-" ? tr("standard output") : path; }

std::string reasonOf(const files::Outcome& outcome) {
  switch (outcome.problem) {
    case files::Problem::None: return {};
    case files::Problem::IsFolder: return tr("Is a directory");
    case files::Problem::NotRegular: return tr("not a regular file");
    case files::Problem::ReadOnly: return tr("the file is read-only");
    case files::Problem::HardLinked:
      return tr("the file has several hard links, which replacing it would part; write to a new name");
    case files::Problem::DanglingLink: return tr("a symbolic link to a file that does not exist");
    case files::Problem::OthersFile: return tr("another user's file, which could not be given back to its owner");
    case files::Problem::System: break;
  }
  return files::systemReason(outcome.error);
}

namespace {

[[noreturn]] void cannotRead(const std::string& path, const files::Outcome& outcome) {
  fail(tr("%s: cannot read: %s", nameOf(path), reasonOf(outcome)));
}

[[noreturn]] void cannotWrite(const std::string& path, const files::Outcome& outcome) {
  fail(tr("%s: cannot write: %s; nothing written", outputNameOf(path), reasonOf(outcome)));
}

}  // namespace

files::Reader openInput(const std::string& path, files::Reader::Accept accept) {
  files::Reader input = path == "-" ? files::Reader::standardInput() : files::Reader::open(files::pathOf(path), accept);
  if (!input.outcome()) cannotRead(path, input.outcome());
  return input;
}

std::size_t readSome(files::Reader& input, const std::string& path, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  if (const files::Outcome read = input.read(buffer, got); !read) cannotRead(path, read);
  return got;
}

std::size_t readFull(files::Reader& input, const std::string& path, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::size_t more = readSome(input, path, buffer.subspan(got));
    if (more == 0) break;
    got += more;
  }
  return got;
}

std::string readWhole(const std::string& path) {
  files::Reader input = openInput(path);
  // A regular file's size is known: read into a buffer of that size, with a
  // byte to spare to see that nothing followed. Anything else grows.
  std::string bytes(input.size() ? *input.size() + 1 : std::size_t{1} << 16, '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(2 * bytes.size());
    const std::size_t got =
        readSome(input, path, {reinterpret_cast<std::uint8_t*>(bytes.data()) + done, bytes.size() - done});
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

files::Output openOutput(const std::string& path) {
  files::Output output = path == "-" ? files::Output::toStandardOutput() : files::Output::toFile(files::pathOf(path));
  if (!output.outcome()) cannotWrite(path, output.outcome());
  return output;
}

void write(files::Output& output, const std::string& path, ByteView bytes) {
  if (const files::Outcome written = output.write(bytes); !written) cannotWrite(path, written);
}

void commit(files::Output& output, const std::string& path) {
  if (const files::Outcome committed = output.commit(); !committed) cannotWrite(path, committed);
}

void writeWhole(const std::string& path, ByteView bytes) {
  files::Output output = openOutput(path);
  write(output, path, bytes);
  commit(output, path);
}

void say(std::string_view text) {
  if (const Done said = printOut(text); !said.ok) fail(tr("standard output: cannot write: %s", said.reason));
}

}  // namespace txtseal::cli
