// Compiled by a test with the flags of the project's libraries: with
// WASTRIX_WARN it holds an unused variable, which must stop the build.
int Probe(int AValue) {
#ifdef WASTRIX_WARN
  int unused = AValue;
#endif
  return AValue + 1;
}
