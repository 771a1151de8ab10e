/*
 * Scans the text once, counting consecutive digits, and stops at the first overlong run.
 */
#include "core/text/NumberText.h"

namespace NumberText
{
bool hasOverlongDigits (const char* text, size_t length)
{
    size_t run = 0;
    bool exponent = false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
        {
            if (++run > (exponent ? 9u : 18u))
                return true;
            continue;
        }
        const bool sign = (c == '+' || c == '-') && i > 0 && (text[i - 1] == 'e' || text[i - 1] == 'E');
        // The sign in "1e-5" keeps the exponent state, so the 5 falls under the nine-digit limit.
        exponent = c == 'e' || c == 'E' || (sign && exponent);
        run = 0;
    }
    return false;
}
} // namespace NumberText
