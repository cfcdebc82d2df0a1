// Writes the window's form and messages as JSON for the page's build
// (make_page.js), so that the page shows the windows' own captions, places,
// Tab order and messages, and its own box's limit, from the one place each
// is written:
//
//   page_form > form.json
//
// Built and run on the build machine.
#include <cstdio>
#include <string>
#include <string_view>

#include "file_dialog.h"
#include "form.h"
#include "messages.h"
#include "page_box.h"

namespace {

using namespace txtseal::ui;

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Gives the key each control has in the page's JSON; the return after the switch gives an empty
// name to a value outside the listed roles.
const char* roleName(Role role) {
  switch (role) {
    case Role::ContentBox: return "content";
    case Role::PasswordCaption: return "passwordCaption";
    case Role::PasswordBox: return "password";
    case Role::ImportButton: return "import";
    case Role::SaveButton: return "save";
    case Role::CreditLink: return "credit";
  }
  return "";
}

}  // namespace

int main() {
  std::string json = "{\n  \"title\": " + quoted(kWindowTitle);
  json += ",\n  \"clientWidth\": " + std::to_string(kClientWidth);
  json += ",\n  \"clientHeight\": " + std::to_string(kClientHeight);
  json += ",\n  \"controls\": {";
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    const ControlForm& c = kControls[i];
    // A comma goes before every entry but the first, so the object never ends in a trailing comma,
    // which JSON does not allow.
    json += std::string(i ? "," : "") + "\n    \"" + roleName(c.role) + "\": {\"left\": " + std::to_string(c.place.left) +
            ", \"top\": " + std::to_string(c.place.top) + ", \"width\": " + std::to_string(c.place.width) +
            ", \"height\": " + std::to_string(c.place.height) + ", \"text\": " + quoted(c.text) + "}";
  }
  json += "\n  },\n  \"tabOrder\": [";
  for (std::size_t i = 0; i < kTabOrder.size(); ++i) json += std::string(i ? ", " : "") + "\"" + roleName(kTabOrder[i]) + "\"";
  json += "],\n  \"initialFocus\": \"" + std::string(roleName(kInitialFocus)) + "\"";
  char colour[8];
  // Writes the credit link colour as #rrggbb from its three components, the form a page's style
  // takes.
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", kCreditLinkColor.red, kCreditLinkColor.green,
                kCreditLinkColor.blue);
  json += ",\n  \"creditColor\": \"" + std::string(colour) + "\"";
  json += ",\n  \"creditCharHeight\": " + std::to_string(kCreditLinkCharHeight);
  json += ",\n  \"creditAddress\": " + quoted(kCreditAddress);
  json += ",\n  \"fileTypes\": [";
  // Writes each description and pattern pair that prepareFilter makes of the file filter.
  const auto types = prepareFilter(kFileFilter);
  for (std::size_t i = 0; i < types.size(); ++i) {
    json += std::string(i ? ", " : "") + "{\"description\": " + quoted(types[i].description) +
            ", \"pattern\": " + quoted(types[i].pattern) + "}";
  }
  json += "],\n  \"defaultSuffix\": " + quoted(kDefaultSuffix);
  json += ",\n  \"contentLimit\": " + std::to_string(txtseal::web::kContentLimit);
  json += ",\n  \"messages\": {";
  // Name and text of each message the page shows, written out in this order.
  const std::pair<const char*, std::string_view> shown[] = {
      {"contentBoxName", messages::kContentBoxName},
      {"oneFileAtATime", messages::kOneFileAtATime},
      {"confirmReplace", messages::kConfirmReplace},
      {"outOfMemory", messages::kOutOfMemory},
      {"cryptoFailed", messages::kCryptoFailed},
  };
  for (std::size_t i = 0; i < std::size(shown); ++i) {
    json += std::string(i ? "," : "") + "\n    \"" + shown[i].first + "\": " + quoted(shown[i].second);
  }
  json += "\n  }\n}\n";
  // The exit status is 1 when writing or flushing standard output fails, so a build that redirects
  // into form.json can tell a cut-short file from a whole one.
  return std::fputs(json.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
