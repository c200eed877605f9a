// A reader library file for the run-time loader: an old release that lacks the anticollision entry point, so
// the program must refuse it by name. Its calls find no port.
extern "C" {
int rf_init_com(int port, long baud);
int rf_closeport();
int rf_request(unsigned short device, unsigned char mode, unsigned short* cardType);

__attribute__((visibility("default"))) int rf_init_com(int, long) { return 1; }
__attribute__((visibility("default"))) int rf_closeport() { return 0; }
__attribute__((visibility("default"))) int rf_request(unsigned short, unsigned char, unsigned short*) { return 1; }
}
