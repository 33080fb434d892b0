#pragma once

#include <QStringList>

namespace test
{
// Runs the save-loop helper with the arguments and kills it after it has reported the given
// number of completed saves, so that it dies somewhere inside the next one.
// Returns false when the helper did not start or report in time.
bool killDuringSaves(const QStringList& arguments, int completedSaves);
} // namespace test
