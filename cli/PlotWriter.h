#pragma once

#include "Job.h"

#include <set>
#include <string>

// Draws each analysed file as <stem>.png in one folder. A stem seen before in this run (in any
// letter case: some file systems do not tell them apart) is numbered, never drawn over.
class PlotWriter
{
public:
    explicit PlotWriter (std::string folderPath) : folder (std::move (folderPath)) {}

    // Empty, or the reason the plot could not be written.
    std::string write (const Job& job);

private:
    std::string folder;
    std::set<std::string> names; // lower case
};
