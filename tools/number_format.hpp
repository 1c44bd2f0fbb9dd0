#pragma once
// Locale-independent number text for the output files.

#include <string>

namespace varnel::cli {

// Shortest text that reads back to exactly the same double ("192", "0.1",
// "1e+20"); never depends on the C or C++ locale.
[[nodiscard]] std::string FormatNumber(double Value);
void AppendNumber(std::string& Out, double Value);

// Milliseconds with three decimals, for the time_ms lines.
[[nodiscard]] std::string FormatMilliseconds(double Milliseconds);

}  // namespace varnel::cli
