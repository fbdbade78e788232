// A stand-in for xdg-mime as the association tests use it: "default" writes
// the user's mimeapps.list as the real tool does (the line of the type in
// "[Default Applications]" replaced), so the program reads it back the way it
// reads a real desktop's. Each call is logged to Log when one is given.
#pragma once
#include <string>

namespace kv::test {

inline std::string FakeXdgMimeScript(const std::string& Log = "") {
  return std::string(Log.empty() ? "" : "echo \"xdg-mime $*\" >> '" + Log + "'\n") +
         "case \"$1\" in\n"
         "  default)\n"
         "    f=\"${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list\"\n"
         "    mkdir -p \"$(dirname \"$f\")\"; touch \"$f\"\n"
         "    awk -v line=\"$3=$2\" -v key=\"$3=\" '\n"
         "      /^\\[/ { section = $0; print; if (section == \"[Default Applications]\" && !done) { print line; done = 1 }; next }\n"
         "      section == \"[Default Applications]\" && index($0, key) == 1 { next }\n"
         "      { print }\n"
         "      END { if (!done) { print \"[Default Applications]\"; print line } }' \"$f\" > \"$f.new\" && mv \"$f.new\" \"$f\" ;;\n"
         "esac\n";
}

}  // namespace kv::test
