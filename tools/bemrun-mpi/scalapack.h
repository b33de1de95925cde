// The BLACS and ScaLAPACK routines used by bemrun-mpi, declared by hand: the distribution's
// package ships the libraries without C headers. Integers are the Fortran default (32 bits).
#ifndef VELDRA_HOSTLIB_MPI_SCALAPACK_H
#define VELDRA_HOSTLIB_MPI_SCALAPACK_H

extern "C" {

void Cblacs_get(int context, int what, int* value);
void Cblacs_gridinit(int* context, const char* order, int nprow, int npcol);
void Cblacs_gridinfo(int context, int* nprow, int* npcol, int* myrow, int* mycol);
void Cblacs_gridexit(int context);

void descinit_(int* desc,
               const int* m,
               const int* n,
               const int* mb,
               const int* nb,
               const int* irsrc,
               const int* icsrc,
               const int* context,
               const int* lld,
               int* info);

double pdlange_(const char* norm,
                const int* m,
                const int* n,
                const double* a,
                const int* ia,
                const int* ja,
                const int* desca,
                double* work);

void pdgetrf_(const int* m,
              const int* n,
              double* a,
              const int* ia,
              const int* ja,
              const int* desca,
              int* ipiv,
              int* info);

void pdgecon_(const char* norm,
              const int* n,
              const double* a,
              const int* ia,
              const int* ja,
              const int* desca,
              const double* anorm,
              double* rcond,
              double* work,
              const int* lwork,
              int* iwork,
              const int* liwork,
              int* info);

void pdgetri_(const int* n,
              double* a,
              const int* ia,
              const int* ja,
              const int* desca,
              const int* ipiv,
              double* work,
              const int* lwork,
              int* iwork,
              const int* liwork,
              int* info);

void pdgemr2d_(const int* m,
               const int* n,
               const double* a,
               const int* ia,
               const int* ja,
               const int* desca,
               double* b,
               const int* ib,
               const int* jb,
               const int* descb,
               const int* context);

void pdgemm_(const char* transa,
             const char* transb,
             const int* m,
             const int* n,
             const int* k,
             const double* alpha,
             const double* a,
             const int* ia,
             const int* ja,
             const int* desca,
             const double* b,
             const int* ib,
             const int* jb,
             const int* descb,
             const double* beta,
             double* c,
             const int* ic,
             const int* jc,
             const int* descc);
}

#endif
