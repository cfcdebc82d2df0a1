// How long a window went without answering while a command ran: the window
// benchmarks record the moments it answered (a timer on its thread, a
// message sent from another thread) and look for the longest stretch
// without one between the click and the moment the command's text was handed
// to the box, or its file was in place. The box's own time to take a text is
// the toolkit's, and is printed beside it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "age/age.h"
#include "commands.h"
#include "sealed/seal.h"
#include "text/code_page_936.h"
#include "text_shapes.h"
#include "timing_toolkit.h"

namespace txtseal::bench {

// The longest stretch in [from, to] without an answer.
inline double longestSilence(std::vector<Clock::time_point> answers, Clock::time_point from, Clock::time_point to) {
  std::sort(answers.begin(), answers.end());
  double longest = 0;
  Clock::time_point last = from;
  for (const Clock::time_point at : answers) {
    if (at <= from) continue;
    if (at >= to) break;
    longest = std::max(longest, std::chrono::duration<double, std::milli>(at - last).count());
    last = at;
  }
  return std::max(longest, std::chrono::duration<double, std::milli>(to - last).count());
}

// What a window benchmark gives the measurement.
struct AnswerMeter {
  std::function<void()> start;                          // begin recording answers
  std::function<std::vector<Clock::time_point>()> stop;  // stop, and the answers recorded
};

// Import and Save of the largest text the box takes, sealed and encrypted,
// each from its click to the text handed to the box or the file in place.
// `fill` puts a text in the box, `password` in the password box (UTF-8).
inline void measureAnswersAtTheLimit(ui::Commands& commands, TimingToolkit& toolkit, AnswerMeter& meter,
                                     std::size_t limit, const std::function<void(const Text&)>& fill,
                                     const std::function<void(const std::string&)>& password) {
  // Chinese lines of 57 characters and CR LF: 59 UTF-16 units a line, 116 bytes.
  const TextShape& shape = kTextShapes.back();
  const Text text = shapedText(shape, limit / 59 * 116);
  const std::string utf8 = codepage::toUtf8(text.view());
  std::printf("\nthe window's answers at the box's limit (%zu characters): a text of %zu bytes in code page 936, "
              "Chinese lines\n",
              limit, text.size());
  const std::string passphrase = "bench passphrase";
  struct Case {
    const char* what;
    bool import;
    std::size_t type;
  };
  for (const Case c : {Case{"import, sealed", true, 0}, Case{"import, encrypted (work factor 18)", true, 1},
                       Case{"save, sealed", false, 0}, Case{"save, encrypted (work factor 18)", false, 1}}) {
    if (c.import) {
      const Bytes file = c.type == 0 ? textToBytes(sealText(text, Text(kDefaultKey)))
                                     : age::encrypt({reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()},
                                                    {reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                                     passphrase.size()})
                                           .file;
      if (!toolkit.writeWholeFile(toolkit.path(), file).ok) return;
      fill(Text());
    } else {
      fill(text);
    }
    password(c.type == 0 ? std::string() : passphrase);
    toolkit.fileType = c.type;
    toolkit.boxMs = toolkit.fileMs = 0;
    toolkit.boxSetAt.reset();
    meter.start();
    const Clock::time_point click = Clock::now();
    if (c.import) {
      commands.onImport();
    } else {
      commands.onSave();
    }
    const Clock::time_point done = Clock::now();
    const std::vector<Clock::time_point> answers = meter.stop();
    const Clock::time_point end = c.import ? toolkit.boxSetAt.value_or(done) : toolkit.fileInPlaceAt;
    std::printf("  %-36s %8.1f ms to the %s; the window's longest silence %6.1f ms (goal: 100 ms at most); "
                "the box's own time %8.1f ms\n",
                c.what, std::chrono::duration<double, std::milli>(end - click).count(),
                c.import ? "text handed to the box" : "file in place", longestSilence(answers, click, end),
                toolkit.boxMs);
  }
  toolkit.fileType = 0;
  password(std::string());
  fill(Text());
}

}  // namespace txtseal::bench
