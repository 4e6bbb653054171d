// The .Call routines' registration table. The eight first routines come
// first (their wrappers are in legacy_routines.cpp); the others' wrappers
// are in the r_*.cpp files, named for what they wrap.
#include <R_ext/Rdynload.h>
#include <RcppArmadillo.h>

extern "C" {
// legacy_routines.cpp
SEXP _trovaMet_euclideanDistance(SEXP, SEXP);
// With C linkage the symbol carries no parameter types, so a declaration whose argument count
// differs from the wrapper's definition still links; the two have to be kept in step by hand.
SEXP _trovaMet_rowMeansC(SEXP);
SEXP _trovaMet_list_nn(SEXP, SEXP);
SEXP _trovaMet_dist_mat(SEXP);
SEXP _trovaMet_SilhouetteDistancecpp(SEXP, SEXP);
SEXP _trovaMet_create_contingency_table(SEXP, SEXP);
SEXP _trovaMet_DunnIndexCpp(SEXP, SEXP);
SEXP _trovaMet_BioSIndexCpp(SEXP, SEXP, SEXP);
// r_engine.cpp
SEXP _trovaMet_score_rows(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _trovaMet_square_distances(SEXP, SEXP, SEXP);
SEXP _trovaMet_check_distances(SEXP, SEXP);
SEXP _trovaMet_lower_distances(SEXP, SEXP, SEXP);
SEXP _trovaMet_vector_distance(SEXP, SEXP);
SEXP _trovaMet_mean_by_row(SEXP);
// Rows of CallEntries do not follow the order of these declarations: this routine's row comes
// after the one for _trovaMet_whole_codes. Routines are found by name, so the order has no effect
// on the lookup.
SEXP _trovaMet_metric_distances(SEXP, SEXP, SEXP, SEXP);
// r_neighbours.cpp
SEXP _trovaMet_neighbour_rows(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                              SEXP);
SEXP _trovaMet_column_list(SEXP);
SEXP _trovaMet_neighbour_distances(SEXP, SEXP);
// r_bios.cpp
SEXP _trovaMet_bios_indices(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// r_contingency.cpp
SEXP _trovaMet_count_pairs(SEXP, SEXP, SEXP, SEXP);
SEXP _trovaMet_label_table(SEXP, SEXP, SEXP, SEXP);
SEXP _trovaMet_pair_counts(SEXP, SEXP, SEXP, SEXP);
SEXP _trovaMet_expected_mutual_info(SEXP, SEXP, SEXP, SEXP);
SEXP _trovaMet_whole_codes(SEXP);
// r_scatter.cpp
SEXP _trovaMet_scatter_pass(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// r_pairwise.cpp
SEXP _trovaMet_pairwise_scores(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// r_gap.cpp
SEXP _trovaMet_within_pair_rows(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// r_consensus.cpp
SEXP _trovaMet_consensus_pairs(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// r_dbcv.cpp
SEXP _trovaMet_dbcv_scores(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// r_tendency.cpp
SEXP _trovaMet_query_nearest(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// r_ward.cpp
SEXP _trovaMet_ward_tree(SEXP, SEXP, SEXP, SEXP);
}

// Each row gives the name R looks up, the wrapper's address and its number of arguments. The cast
// to DL_FUNC drops the parameter list, so the compiler cannot compare the number with the
// declaration: _trovaMet_neighbour_rows takes nine SEXPs above and must say 9 here. R checks the
// number at each .Call and raises an error on a mismatch before the wrapper is entered. The table
// carries no length; the row of NULLs ends it and must stay last. A new routine needs both a
// declaration above and a row here.
static const R_CallMethodDef CallEntries[] = {
    {"_trovaMet_euclideanDistance", (DL_FUNC)&_trovaMet_euclideanDistance, 2},
    {"_trovaMet_rowMeansC", (DL_FUNC)&_trovaMet_rowMeansC, 1},
    {"_trovaMet_list_nn", (DL_FUNC)&_trovaMet_list_nn, 2},
    {"_trovaMet_dist_mat", (DL_FUNC)&_trovaMet_dist_mat, 1},
    {"_trovaMet_SilhouetteDistancecpp",
     (DL_FUNC)&_trovaMet_SilhouetteDistancecpp, 2},
    {"_trovaMet_create_contingency_table",
     (DL_FUNC)&_trovaMet_create_contingency_table, 2},
    {"_trovaMet_DunnIndexCpp", (DL_FUNC)&_trovaMet_DunnIndexCpp, 2},
    {"_trovaMet_BioSIndexCpp", (DL_FUNC)&_trovaMet_BioSIndexCpp, 3},
    {"_trovaMet_score_rows", (DL_FUNC)&_trovaMet_score_rows, 8},
    {"_trovaMet_neighbour_rows", (DL_FUNC)&_trovaMet_neighbour_rows, 9},
    {"_trovaMet_square_distances", (DL_FUNC)&_trovaMet_square_distances, 3},
    {"_trovaMet_check_distances", (DL_FUNC)&_trovaMet_check_distances, 2},
    {"_trovaMet_bios_indices", (DL_FUNC)&_trovaMet_bios_indices, 6},
    {"_trovaMet_lower_distances", (DL_FUNC)&_trovaMet_lower_distances, 3},
    {"_trovaMet_vector_distance", (DL_FUNC)&_trovaMet_vector_distance, 2},
    {"_trovaMet_mean_by_row", (DL_FUNC)&_trovaMet_mean_by_row, 1},
    {"_trovaMet_count_pairs", (DL_FUNC)&_trovaMet_count_pairs, 4},
    {"_trovaMet_column_list", (DL_FUNC)&_trovaMet_column_list, 1},
    {"_trovaMet_scatter_pass", (DL_FUNC)&_trovaMet_scatter_pass, 6},
    {"_trovaMet_pairwise_scores", (DL_FUNC)&_trovaMet_pairwise_scores, 7},
    {"_trovaMet_label_table", (DL_FUNC)&_trovaMet_label_table, 4},
    {"_trovaMet_pair_counts", (DL_FUNC)&_trovaMet_pair_counts, 4},
    {"_trovaMet_expected_mutual_info", (DL_FUNC)&_trovaMet_expected_mutual_info,
     4},
    {"_trovaMet_whole_codes", (DL_FUNC)&_trovaMet_whole_codes, 1},
    {"_trovaMet_metric_distances", (DL_FUNC)&_trovaMet_metric_distances, 4},
    {"_trovaMet_neighbour_distances", (DL_FUNC)&_trovaMet_neighbour_distances,
     2},
    {"_trovaMet_within_pair_rows", (DL_FUNC)&_trovaMet_within_pair_rows, 8},
    {"_trovaMet_consensus_pairs", (DL_FUNC)&_trovaMet_consensus_pairs, 6},
    {"_trovaMet_dbcv_scores", (DL_FUNC)&_trovaMet_dbcv_scores, 8},
    {"_trovaMet_query_nearest", (DL_FUNC)&_trovaMet_query_nearest, 6},
    {"_trovaMet_ward_tree", (DL_FUNC)&_trovaMet_ward_tree, 4},
    {NULL, NULL, 0}};

// R finds this function by its name, R_init_ followed by the library's name, and runs it when the
// library is loaded. RcppExport gives it C linkage; a mangled name would not be found and nothing
// would be registered.
RcppExport void R_init_trovaMet(DllInfo* dll) {
  // The four tables are for .C, .Call, .Fortran and .External in that order; NULL means no
  // routines of that kind.
  R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
  // FALSE limits lookups in this library to the registered routines, so a wrapper left out of
  // CallEntries cannot be called by name even though the library exports it.
  R_useDynamicSymbols(dll, FALSE);
}
