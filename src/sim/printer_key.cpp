// The simulated printer's own RSA key pair (1024 bits, exponent 65537). A fixed key keeps
// the downloaded files of every run verifiable with the same .pub; it is ours, made for
// the simulator, and protects nothing.
#include "sim/printer_key.h"

namespace tervane::sim {

const char* PrinterKeyPem() {
  return
      "-----BEGIN PRIVATE KEY-----\n"
      "MIICdwIBADANBgkqhkiG9w0BAQEFAASCAmEwggJdAgEAAoGBAMI3vbM4I9DAHcQJ\n"
      "0fzkNUXkTGLk++uZLUZUoLpG/ypTTjGNUXxoGFsqb8cNFS+d1BooH5ZLSvUvb8zS\n"
      "M0gZlXH4K87qqzM5NZFfp/VyuJXQRXSKciHT2Ngq7CGTrfuBA8gxQE6Lp8z3XQrM\n"
      "eLVxpgXpU7gFE2Dg7e/eq/tbx6WnAgMBAAECgYA17S5CFgNz0fQx25wvwNm9508C\n"
      "YpxEZYq5rYPXVSFCilD610dZ6Llijtzsgwhv6T3caWmj3JIalCpRz8enbFsfBoDj\n"
      "852TKen/X8dRYs4h9gFwIVqTpBP3lvxjuIOfdRE8z/Lzyb8R4u4bpLwzu+Lv7GS8\n"
      "Fjxlg+wStff26e+4cQJBAPh5moFKrnyf0hCouhMH0EeB/DMvJ33diqEE2wmAxMpq\n"
      "2aNlEzZF+mBoxZM3wX5YByhuVC6lca6o6T3aL5yjSQ8CQQDIGXzJIdj4cW7elPjb\n"
      "e908v0aczhzrpS6E0zflY+zxlwGV+iEdUncak6tyHql4yfQDyAXVfn8GlFVzuKS8\n"
      "nWnpAkAsvPhsvx2bossX5MlcE9QUi/r03FCoAPOs+krV8zF7oLF/Efvbkc36/eJV\n"
      "F3znWsIvLW5K188YO6GDWX2pHl1RAkEAg/E6dS2acgfqAV7d0WwVb874csD+FOvw\n"
      "hqj3/IwtWwglhY1PdJRB8QZaUH+jZABWpH+qSSKGBAKfbhTcm3p4sQJBAODT5Pl/\n"
      "WOBBx+amphw0W9q9WMGXA7FZ+X0JG+GiilmrIiGiWb3RACIdYWtOwK76aTjIzUDo\n"
      "O7Xz0oaur1J5hXU=\n"
      "-----END PRIVATE KEY-----\n"
      ;
}

}  // namespace tervane::sim
