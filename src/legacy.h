// The eight first routines, kept as they were to the bit, with their
// messages: the computations (legacy_distances.cpp, legacy_indices.cpp) and
// their wrappers (legacy_routines.cpp). Only those files include this one;
// no exported function needs them, and nothing else throws these messages.
#ifndef TROVAMET_LEGACY_H
#define TROVAMET_LEGACY_H

#include <RcppArmadillo.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "glue.h"

// legacy_distances.cpp
double euclideanDistance(const arma::colvec& x, const arma::colvec& y);
arma::mat dist_mat(const arma::mat& X);
Rcpp::NumericVector rowMeansC(Rcpp::NumericMatrix x);
Rcpp::List list_nn(const arma::mat& X, int k);

// legacy_indices.cpp
double SilhouetteDistancecpp(const Rcpp::NumericVector& labels,
                             const Rcpp::NumericMatrix& d);
arma::mat create_contingency_table(Rcpp::NumericVector a,
                                   Rcpp::NumericVector b);
double DunnIndexCpp(Rcpp::NumericVector labels, arma::mat d);
double BioSIndexCpp(const arma::colvec& clusterLabels,
                    const arma::colvec& classLabels,
                    const Rcpp::List& leaveOneOutLabels);

namespace legacy {

// The texts of the errors and warnings these routines give. Those quoted
// from Armadillo and Rcpp are the texts these libraries themselves give for
// the same fault (the routines once let them raise it): callers and tests
// match on them, so they are kept word for word.
namespace msg {

// Armadillo's size check, for a matrix of more than 2^32 - 1 elements.
const char* const kSizeTooLarge =
    "Mat::init(): requested size is too large; suggest to enable "
    "ARMA_64BIT_WORD";
// Armadillo's bounds checks.
const char* const kElemOutOfBounds = "Mat::elem(): index out of bounds";
const char* const kShedRowOutOfBounds = "Col::shed_row(): index out of bounds";
const char* const kOperatorOutOfBounds = "Mat::operator(): index out of bounds";
// Armadillo's reductions of an empty object.
const char* const kMinEmpty = "min(): object has no elements";
const char* const kMatMinEmpty = "Mat::min(): object has no elements";
const char* const kMaxEmpty = "max(): object has no elements";
// Armadillo's NaN checks.
const char* const kUniqueNaN = "unique(): detected NaN";
const char* const kSortIndexNaN = "sort_index(): detected NaN";
// Armadillo's console warning when find() compares with NaN.
const char* const kFindNaN =
    "find(): NaN is not equal to anything; suggest to use find_nonfinite() "
    "instead";
// Rcpp's Range bound check.
const char* const kRangeBounds = "upper value must be greater than lower value";

// Rcpp's bounds warning for element access, "subscript out of bounds (index
// %s >= vector size %s)".
inline std::string subscript_out_of_bounds(std::int64_t index,
                                           std::int64_t size) {
  return "subscript out of bounds (index " + std::to_string(index) +
         " >= vector size " + std::to_string(size) + ")";
}

// The package's own: inputs the routines cannot read to the end.
inline std::string distances_too_small(std::int64_t rows, std::int64_t cols,
                                       std::int64_t n) {
  return "the distance matrix is " + std::to_string(rows) + " x " +
         std::to_string(cols) + ", smaller than the " + std::to_string(n) +
         " x " + std::to_string(n) + " that the labels need";
}

inline std::string too_few_labellings(std::int64_t have, std::int64_t n) {
  return "the list of leave-one-out labellings has " + std::to_string(have) +
         " elements, fewer than the " + std::to_string(n) + " items";
}

inline std::string second_labelling_short(std::int64_t have, std::int64_t n) {
  return "the second labelling has " + std::to_string(have) +
         " elements, fewer than the " + std::to_string(n) + " of the first";
}

}  // namespace msg

// Armadillo's 32-bit element count: larger matrices fail as it fails them.
inline void check_elements(double n_elem) {
  if (n_elem > 4294967295.0) throw std::logic_error(msg::kSizeTooLarge);
}

// Rcpp's warning for an element past the end of a vector.
inline void out_of_bounds(R_xlen_t index, R_xlen_t size) {
  trovamet::r_warning(msg::subscript_out_of_bounds(index, size));
}

// Armadillo's console warning for a lookup of NaN, as find() writes it.
inline void find_nan_warning() {
  Rcpp::Rcerr << "\nwarning: " << msg::kFindNaN << '\n' << std::flush;
}

}  // namespace legacy

#endif
