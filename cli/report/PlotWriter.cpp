/*
 * Names, draws and stores the plot of one job. Each call claims a name in a set kept across calls,
 * builds the title, has AnalysisPlot draw the trace and hands the PNG bytes to FilePlacement.
 */
#include "cli/report/PlotWriter.h"
#include "cli/io/FilePlacement.h"
#include "cli/io/PosixStreams.h"
#include "cli/report/AnalysisPlot.h"
#include "cli/report/Report.h"

#include <cerrno>

std::string PlotWriter::write (const Job& job, std::string& error)
{
    const auto stem = stemOf (baseName (job.input.path));
    std::string name = stem + ".png";
    // insert both tests and claims the name: Kick.wav and then kick.wav give Kick.png and
    // kick-2.png. A name stays claimed even when its plot cannot be written.
    for (int n = 2; ! names.insert (caseFolded (name)).second; ++n)
        name = stem + "-" + std::to_string (n) + ".png";
    const auto path = joinPath (folder, name);

    const auto& analysis = job.analysis;
    const bool found = hasReading (analysis);
    auto title = juce::String::fromUTF8 (display (baseName (job.input.path)).c_str()) + "    ";
    title += found ? juce::String (rootText (analysis, analysis.note)) + "   " + juce::String (analysis.pitch.frequency, 2)
                         + " Hz   " + juce::String (formatCents (analysis.cents)) + "   clarity "
                         + juce::String (analysis.pitch.clarity, 2)
                   : juce::String ("no pitch found");
    const auto png = AnalysisPlot::toPng (AnalysisPlot::draw (analysis.trace, found ? analysis.pitch.frequency : 0.0f, title));

    const auto placed = FilePlacement::placeFile (path, replace,
                                                  [&] (int fd)
                                                  {
                                                      // An error number that hides the message string of
                                                      // the same name. The stream is a temporary, gone
                                                      // before the number is returned.
                                                      int error = 0;
                                                      PosixOutputStream (fd, error).write (png.getData(), png.getSize());
                                                      return error;
                                                  });
    if (placed.error == 0)
        return path;
    error = display (job.input.path) + ": cannot write the plot " + display (path) + ": "
            + (placed.error == EEXIST ? std::string ("exists (use --force to replace it)") : describeError (placed.error));
    // The empty path is what tells the caller to read error.
    return {};
}
