// The computations behind the registered routines. The wrappers in
// init.cpp convert R arguments and call these.
#ifndef TROVAMET_H
#define TROVAMET_H

#include <RcppArmadillo.h>

// distances.cpp
double euclideanDistance(const arma::colvec& x, const arma::colvec& y);
double manhattanDistance(const arma::colvec& x, const arma::colvec& y);
arma::mat dist_mat(const arma::mat& X);
Rcpp::NumericVector rowMeansC(Rcpp::NumericMatrix x);

// indices.cpp
double SilhouetteDistancecpp(const Rcpp::NumericVector& labels,
                             const Rcpp::NumericMatrix& d);
arma::mat create_contingency_table(Rcpp::NumericVector a,
                                   Rcpp::NumericVector b);
double DunnIndexCpp(Rcpp::NumericVector labels, arma::mat d);
double BioSIndexCpp(const arma::colvec& clusterLabels,
                    const arma::colvec& classLabels,
                    const Rcpp::List& leaveOneOutLabels);

// neighbours.cpp
Rcpp::List list_nn(const arma::mat& X, int k);

#endif
