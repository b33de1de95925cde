// The thresholds that choose a route or refuse an input, and the codes of the error facility.
// Several thresholds are the single-precision values of round decimals, because that is how
// the library has always compared them; changing them to the double values would move
// results that callers have stored.
#pragma once

namespace bem {

// 1e-6 and 0.001 and 0.2 in single precision, as doubles.
inline constexpr double kSingleOneMillionth = 9.999999974752427e-7;
inline constexpr double kSingleOneThousandth = 0.0010000000474974513;
inline constexpr double kSingleOneFifth = 0.20000000298023224;

// The lengths below are relative to the element's mean side (or the point's mean longest side),
// so that a mesh's unit of length never decides a route or a refusal.

// A source this close to a node of the element lies on it (opcao = 1 or 3).
inline constexpr double kOnNodeDistance = kSingleOneMillionth;
// fator at or below this counts as absent: the sub-element count and the polar radial base
// fall back to their defaults.
inline constexpr double kFatorThreshold = kSingleOneMillionth;
// The polar radial base b when fator is absent.
inline constexpr double kPolarDefaultBase = kSingleOneFifth;
// The smallest fator that opcao = 2 accepts. The nearly singular integrals of a source this
// close to the boundary stay accurate, but their work grows as 1/fator (sub-elements and
// radial intervals): below it a call's time is unbounded, and below 1e-6 the sub-element
// count falls back to a rule that is plainly wrong (-87 % on a ball's dilatation).
inline constexpr double kMinimumFator = 0.01;
// Least distance between two source points moved outside the boundary (opcao = 2), times the
// point's mean longest side.
inline constexpr double kMinSourceDistance = kSingleOneThousandth;
// The half-space libraries' sub-element count treats a source closer than this (times the
// element's mean side) to a node as lying on it.
inline constexpr double kOnNodeBand = 1e-8;

// Coordinates and element sides beyond kLargestLength, and element sizes below
// kSmallestLength, are refused: the geometry and the kernels square and invert lengths, and
// the squares would overflow or underflow.
inline constexpr double kLargestLength = 1e150;
inline constexpr double kSmallestLength = 1e-150;
// An element whose area is at most this times its longest side squared has repeated or
// collinear nodes (relative, so that collinear nodes whose area rounds to a tiny nonzero value
// are caught too).
inline constexpr double kDegenerateArea = 1e-14;
// The shear modulus times a length and a length over the shear modulus (the scales of the
// entries of rigidez and of g) must lie within these, where the assembly and the inversion can
// still form their sums and products.
inline constexpr double kSmallestEntryScale = 1e-200;
inline constexpr double kLargestEntryScale = 1e200;
// A point of a half-space library's mesh within this distance of x3 = 0, times the mesh's mean
// longest element side, lies on the free surface.
inline constexpr double kFreeSurfaceBand = 1e-6;

// Distance comparisons that choose a route: d counts as beyond a limit only when it exceeds
// it by this relative margin, and a node counts as nearer than another only by the same
// margin. Structured and symmetric meshes put nodes at exactly equal distances, or at
// exactly one or two mean sides from an element; without the margin, the rounding of the
// coordinates (which depends on where the mesh lies) would decide such ties.
inline constexpr double kTieMargin = 1e-7;
constexpr bool beyond(double d, double limit) {
  return d > limit * (1.0 + kTieMargin);
}

// Codes of the error facility: the numerical services use 1 (bad order, ill-conditioned)
// and 2 (storage, singular); the entry points' input checks use 3.
inline constexpr int kCodeOrder = 1;
inline constexpr int kCodeStorage = 2;
inline constexpr int kCodeSingular = 2;
inline constexpr int kCodeIllConditioned = 1;
inline constexpr int kCodeInput = 3;

}  // namespace bem
