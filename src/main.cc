#include "report/driver.h"

// Arguments are ignored: the report has no options.
int main() { return vethdiag::runReport(); }
