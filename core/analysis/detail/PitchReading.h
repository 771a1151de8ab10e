#pragma once

#include "core/analysis/detail/KickBody.h"

// Where a body's pitch is read.
namespace SampleAnalysis
{
// The level-weighted mean of the frames' pitch in cents, each weighted by its amplitude to the
// power of a quarter: a mild weight (a frame 15 dB down counts about 0.65), so that a kick that
// keeps falling slowly through its body reads where its energy sits, not at its first frame.
// Frames within a decibel of floorDb, the level the frames were chosen down to, fade in: a
// frame just above it and one just below it count alike, so that the same sound at another
// rate, whose levels differ by a hair, reads the same.
// weights, when given, scale each frame's weight in turn.
double levelWeightedCents (const std::vector<Frame>& frames, const std::vector<int>& which, float floorDb = -300.0f,
                           const std::vector<float>* weights = nullptr);

// The stretch a rising body lands on: its heard frames over their last landingSeconds.
constexpr double landingSeconds = 0.15;
std::vector<int> landingStretch (const std::vector<Frame>& frames, const Body& body);
} // namespace SampleAnalysis
