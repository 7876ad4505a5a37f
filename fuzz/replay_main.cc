// Replays inputs through a fuzz target without libFuzzer, so that any
// compiler can run the committed corpora and the reproducers as a test.
// Each argument is a file or a folder whose files (not its subfolders) are
// inputs; a missing argument is no input. A finding aborts, as under libFuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static bool read_all(const std::string& path, std::string* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
  fclose(f);
  return true;
}

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      inputs.push_back(argv[i]);
      continue;
    }
    DIR* d = opendir(argv[i]);
    if (d == nullptr) continue;
    std::vector<std::string> found;
    while (dirent* e = readdir(d)) {
      std::string path = std::string(argv[i]) + "/" + e->d_name;
      if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(path);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
  }
  for (const std::string& path : inputs) {
    std::string bytes;
    if (!read_all(path, &bytes)) {
      fprintf(stderr, "%s cannot be read\n", path.c_str());
      return 1;
    }
    fprintf(stderr, "%s\n", path.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
