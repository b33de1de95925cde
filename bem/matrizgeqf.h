// The traction-to-force matrix mtrans and the result matrix
// rigidez = mtrans g^-1 h (or mtrans g^-1 without h), by two inversions and the products
// W1 = mtrans^-1, W2 = g W1, W2 = W2^-1, rigidez = W2 h.
//
// mtrans couples equal directions only, with the same scalar matrix M_s of order npt in each:
// mtrans = M_s (x) I3 in the degree-of-freedom order. So W1 = M_s^-1 (x) I3 is formed by
// inverting M_s, and g W1 skips the terms that are exactly zero; every entry comes out as the
// dense procedure gives it.
#pragma once

#include <cstdint>

#include "problem.h"

namespace bem {

// Element e's part of M_s: me[a][b] (0-based local nodes) is the integral of N_a N_b over e,
// by the 3-point rule, exactly as M_s sums it.
void mtrans_element(const Problem& p, index_t e, double me[3][3]);

// M_s: the integral of N_a N_b over every element, scattered by the elements' point numbers
// (area/6 where a = b, area/12 where a != b); npt x npt.
Matrix mtrans_scalar(const Problem& p);

// g := g (minv (x) I3) in place for g of order 3 npt (leading dimension ldg), minv of order
// npt: entry (i, (b, d)) becomes the sum over a = 1 ... npt, in this order, of
// g(i, (a, d)) minv(a, b). minv's storage holds its packed form afterwards (its values are
// lost); row panels of g are copied out one at a time per thread.
void multiply_by_direction_blocks(index_t npt, double* minv, double* g, index_t ldg);

// a := a b for a and b of order n (column-major, leading dimension n), each entry the sum over
// k = 1 ... n in this order (each term rounded as the product kernel set in use rounds it);
// b's storage holds b packed for the product afterwards (b's values are lost) and a is
// rewritten by row panels.
void multiply_in_place(index_t n, double* a, double* b);

// The work of the two products in multiply-adds, as their progress counts it (the current
// progress phase advances by it, row panel by row panel): multiply_in_place of order n, n^3;
// multiply_by_direction_blocks for npt points, (3 npt)^2 npt.
std::int64_t product_work(index_t n);
std::int64_t direction_blocks_work(index_t npt);

// Bytes of working storage the element path holds at its peak beyond the caller's arrays,
// with `threads` workers. g is assembled into the caller's rigidez and everything is done
// there; h, when the result holds it (h_in_rigidez), is the one matrix of order ngl beyond
// it. Besides: M_s^-1 and the row panels of the products, the inversion's panel and product
// buffers, or the assembly's per-thread row buffers, whichever is largest.
double working_storage_bytes(const Problem& p, int threads, bool h_in_rigidez = true);

// rigidez = mtrans g^-1 h (h given) or mtrans g^-1 (h null) for g given in rigidez itself:
// g (M_s^-1 (x) I3) in place, its inverse in place, then rigidez := rigidez h by row panels
// with h's storage holding h packed for the product; h is released. Every entry is what the
// dense procedure gives, with no matrix of order ngl beyond rigidez and h. A singular matrix
// ends the process.
void matrizgeqf_in_place(const Problem& p, double* rigidez, Matrix* h = nullptr);

}  // namespace bem
