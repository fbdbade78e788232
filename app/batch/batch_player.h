// The batch player: a batch file's lines run one by one, unlogged, while the
// main window counts as busy.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

class Tform1;

// Runs one prepared line; the main window's interpreter in the program.
using TBatchLineRunner = std::function<void(const std::string& Line)>;

// A batch file's line as it is run: blanks trimmed (a line of blanks keeps
// one), and "HIDDEN " put in front unless it starts with "HIDDEN" (any case),
// so batch lines are never logged again. Quit tells whether it starts with
// "QUIT" (any case), which ends the busy state before it runs.
std::string PrepareBatchLine(const std::string& Line, bool& Quit);

// What Tform1::playbatch does, with the line runner given. A file that cannot
// be read is reported, counts as a failed command and plays nothing. A line
// that fails ends the batch: its exception passes on (without a display, as
// EAbort once the line and its reason are said); a line that showed an error
// box, counted its own failure or names a file with a control character
// raises EAbort. The busy count is restored either way.
void PlayBatch(Tform1& Form, const std::string& FileName, const TBatchLineRunner& RunLine);

// "Zeile <Number> von <FileName> ist fehlgeschlagen: <Line>."
std::string FailedLineText(const std::string& FileName, int32_t Number, const std::string& Line);

}  // namespace kv
