// The painter's statement texts: rows of 120 characters (continuation rows indented by 7
// blanks) measured in the painter's window, and the request's list of finished statements.
#pragma once

#include <string>

#include "request.h"

inline constexpr int kLayoutRowChars = 120;
inline constexpr int kContinuationIndent = 7;

// Starts a builder request: the area for `rows` rows, the window's device context, the width
// so far from the low 16 bits of FifthArgument.
void BeginStatementText(RequestBlock* request, int rows);
// Starts a builder request from the window and the width the previous one left (they become
// the request's IntArgument and FifthArgument).
void ContinueStatementText(RequestBlock* request, int rows);
// Writes text at the cursor (the area grows as needed).
void WriteStatementText(const std::u16string& text);
// Ends the cursor's row: a final end closes the statement there (text written after it goes on
// in the next row's first column), else the next row begins with the indent.
void EndStatementRow(bool final);
// Starts a statement again at the beginning of the area.
void RestartStatementText();
// Appends a request heap copy of the area's statement to StatementList.
void AppendStatement(RequestBlock* request);
// Appends `text` itself as a statement (texts without row layout).
void AppendStatementText(RequestBlock* request, const std::u16string& text);
// Ends the builder request: ResultValue := the width (sign-extended), the area and the device
// context released.
void EndStatementText(RequestBlock* request);

// The rows of a statement, each ended not final but the last.
void WriteStatementRows(std::initializer_list<std::u16string> rows);
