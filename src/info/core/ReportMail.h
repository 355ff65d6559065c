#pragma once

#include "diagnostics/core/ComposeMail.h"

class TVOXApplication;

namespace Info {

// The mail of a problem report: the program's identity, the type of the report, the system,
// the processor and the memory, then the user's text between two separator lines.
[[nodiscard]] MailRequest ProblemReportMail(const QString& reportType, const QString& text,
                                            const TVOXApplication& app);

} // namespace Info
