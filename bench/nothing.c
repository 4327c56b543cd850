/* The floor of a whole run on this machine: a static program that does nothing. */
int main(void) { return 0; }
