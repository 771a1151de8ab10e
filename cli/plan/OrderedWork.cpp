/*
 * Redraws a one-line progress bar on stderr in place, and blanks it once the work is complete.
 */
#include "cli/plan/OrderedWork.h"

#include <cstdio>
#include <string>

void Progress::clear() const
{
    // Sixty blanks cover the 32-column bar plus 28 columns of text.
    if (enabled)
        std::fprintf (stderr, "\r%s\r", std::string (60, ' ').c_str());
}

void Progress::draw (const char* phase, int done, int total) const
{
    if (! enabled)
        return;
    constexpr int width = 30;
    // 3 of 8 fills 90 / 8 = 11 cells; a zero total counts as full, avoiding division by zero.
    const int filled = total > 0 ? done * width / total : width;
    std::fprintf (stderr, "\r[%s%s] %s %d/%d", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '-').c_str(), phase, done, total);
    if (done == total)
        clear();
    std::fflush (stderr);
}
