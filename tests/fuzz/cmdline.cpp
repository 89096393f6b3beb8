// The command tail split into arguments, and prepare_install on them, as the
// startup and the first install step see it.
//
// Input: one byte of settings (bits 0-2: MS-DOS major version 2 to 7, bits
// 4-5: how many keys follow, 0 to 3), the keys typed at the activation
// question, the program path up to a NUL, then the command tail.
#include <string.h>

#include <string>
#include <vector>

#include "cmdline/prepare_install.h"
#include "fuzz_support.h"
#include "reset_machine.h"
#include "system/args.h"
#include "system/console.h"
#include "system/sim/sim_control.h"

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t'; }

// The splitting rules, one character at a time: a run of backslashes is
// held back until the character behind it decides what it means.
std::vector<std::string> split_reference(const std::string& tail) {
  std::vector<std::string> arguments;
  std::string argument;
  bool in_argument = false;
  bool quoted = false;
  size_t backslashes = 0;
  for (size_t i = 0; i <= tail.size(); ++i) {
    bool at_end = i == tail.size();
    char c = at_end ? '\0' : tail[i];
    if (c == '\\') {
      ++backslashes;
      in_argument = true;
      continue;
    }
    if (c == '"') {
      argument.append(backslashes / 2, '\\');
      if (backslashes % 2 != 0)
        argument.push_back('"');
      else
        quoted = !quoted;
      backslashes = 0;
      in_argument = true;
      continue;
    }
    argument.append(backslashes, '\\');
    backslashes = 0;
    if (at_end || (is_separator(c) && !quoted)) {
      if (in_argument) arguments.push_back(argument);
      argument.clear();
      in_argument = false;
      continue;
    }
    argument.push_back(c);
    in_argument = true;
  }
  return arguments;
}

// The argument list: every value inside the text field, terminated there,
// one behind the other; the arguments those of the rules, as many of them
// as fit whole.
void check_split(const std::string& program, const std::string& tail,
                 const ArgList& list) {
  FUZZ_CHECK(list.count >= 1 && list.count <= ARGS_MAX);
  FUZZ_CHECK(list.values[list.count] == nullptr);
  const char* next = list.text;
  for (int32_t i = 0; i < list.count; ++i) {
    FUZZ_CHECK(list.values[i] == next);
    size_t room = (size_t)(list.text + ARGS_TEXT_SIZE - next);
    size_t length = strnlen(next, room);
    FUZZ_CHECK(length < room);
    next += length + 1;
  }
  FUZZ_CHECK(program.compare(0, std::string::npos, list.values[0]) == 0 ||
             (program.size() >= ARGS_TEXT_SIZE &&
              program.compare(0, ARGS_TEXT_SIZE - 1, list.values[0]) == 0));

  std::vector<std::string> expected = split_reference(tail.substr(0, tail.find('\0')));
  size_t taken = (size_t)list.count - 1;
  FUZZ_CHECK(taken <= expected.size());
  for (size_t i = 0; i < taken; ++i) FUZZ_CHECK(expected[i] == list.values[i + 1]);
  if (taken < expected.size()) {
    // Only the argument limit or a full text field stops the list early.
    size_t used = (size_t)(next - list.text);
    FUZZ_CHECK(list.count == ARGS_MAX ||
               used + expected[taken].size() + 1 > ARGS_TEXT_SIZE);
  }
}

// What the arguments ask for: the last "/B" or "/-B", and the last argument
// with a colon and a backslash, less one trailing backslash.
struct Request {
  int option = ACTIVATION_UNSET;
  std::string destination;
  bool too_long = false;
};

Request request_of(const ArgList& list) {
  Request request;
  for (int32_t i = 1; i < list.count; ++i) {
    std::string argument = list.values[i];
    std::string folded = upper_case(argument);
    if (folded == "/B") {
      request.option = ACTIVATION_ON;
    } else if (folded == "/-B") {
      request.option = ACTIVATION_OFF;
    } else if (argument.find(':') != std::string::npos) {
      // Without a backslash it is ignored, however long; the first one
      // with a backslash too long for a path field ends the step.
      size_t last = argument.rfind('\\');
      if (last == std::string::npos) continue;
      if (argument.size() >= PATH_SIZE) {
        request.too_long = true;
        return request;
      }
      if (last + 1 == argument.size()) argument.erase(last);
      request.destination = argument;
    }
  }
  return request;
}

// The activation the keys give, or UNSET when they quit or run out first.
int answer_of(const std::string& keys) {
  for (char key : keys) {
    if (key == 'Y' || key == 'y') return ACTIVATION_ON;
    if (key == 'N' || key == 'n') return ACTIVATION_OFF;
    if (key == 'Q' || key == 'q') return ACTIVATION_UNSET;
  }
  return ACTIVATION_UNSET;
}

void check_prepare(uint8_t major, const std::string& keys, const ArgList& list,
                   ResultCode result, const char* source_path, const char* dest_path,
                   const char* device_line, int8_t activation) {
  FUZZ_CHECK(result == RC_OK || result == RC_NO_DRIVER || result == RC_ABORTED ||
             result == RC_BAD_DESTINATION || result == RC_MISSING_PARAMETER);
  FUZZ_CHECK(strnlen(source_path, PATH_SIZE) < PATH_SIZE);
  FUZZ_CHECK(strnlen(dest_path, PATH_SIZE) < PATH_SIZE);

  // The driver beside the program; without a program path, in the current
  // directory, the root of A:.
  std::string program = list.values[0];
  std::string source = "A:\\" DRIVER_FILE_NAME;
  if (major >= 3 && !program.empty())
    source =
        program.size() < PATH_SIZE
            ? upper_case(program.substr(0, program.rfind('\\'))) + "\\" DRIVER_FILE_NAME
            : "";
  if (source.empty() || source.size() >= PATH_SIZE) {
    FUZZ_CHECK(result == RC_NO_DRIVER);
    return;
  }
  FUZZ_CHECK(result != RC_NO_DRIVER);
  FUZZ_CHECK(source_path == source);

  Request request = request_of(list);
  if (request.too_long) {
    FUZZ_CHECK(result == RC_BAD_DESTINATION);
    return;
  }
  if (request.destination.empty()) {
    FUZZ_CHECK(result == RC_MISSING_PARAMETER);
    return;
  }
  std::string expected_dest = upper_case(request.destination + "\\" DRIVER_FILE_NAME);
  if (expected_dest.size() >= PATH_SIZE) {
    FUZZ_CHECK(result == RC_BAD_DESTINATION);
    return;
  }
  // Upper case and ending in the driver's name, as the DEVICE line needs.
  FUZZ_CHECK(dest_path == expected_dest);

  con_flush();
  bool asked = sim_stdout().find("activate security?") != std::string::npos;
  FUZZ_CHECK(asked == (request.option == ACTIVATION_UNSET));
  int expected = request.option != ACTIVATION_UNSET ? request.option : answer_of(keys);
  if (expected == ACTIVATION_UNSET) {
    FUZZ_CHECK(result == RC_ABORTED);
    return;
  }
  FUZZ_CHECK(result == RC_OK);
  FUZZ_CHECK(activation == expected);
  size_t line_length = strnlen(device_line, DEVICE_LINE_SIZE);
  FUZZ_CHECK(line_length < DEVICE_LINE_SIZE);
  std::string line = std::string("DEVICE = ") + dest_path +
                     (activation & ACTIVATION_ON ? " /B" : "") + "\n";
  FUZZ_CHECK(std::string(device_line, line_length) == line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  uint8_t settings = input.byte();
  uint8_t major = (uint8_t)(2 + (settings & 7) % 6);
  std::string keys;
  for (int i = (settings >> 4) & 3; i > 0; --i) keys.push_back((char)input.byte());
  std::string program = input.until_nul();
  std::string tail = input.rest();

  reset_machine();
  sim_set_version(major, 0);
  sim_add_drive('A', 1457664);
  sim_set_current('A', "\\");
  sim_set_stdin(SIM_STDIN_FILE, keys);
  sim_set_stdout_is_file(true);

  // On the heap and of their exact size, so that a write past a field is
  // caught rather than landing in its neighbour.
  ArgList* list = new ArgList;
  memset(list, 0xA5, sizeof *list);
  args_split(program.c_str(), tail.c_str(), list);
  check_split(program, tail, *list);

  char* source_path = new char[PATH_SIZE];
  char* dest_path = new char[PATH_SIZE];
  char* device_line = new char[DEVICE_LINE_SIZE];
  int8_t* activation = new int8_t(ACTIVATION_UNSET);
  memset(source_path, 0xA5, PATH_SIZE);
  memset(dest_path, 0xA5, PATH_SIZE);
  memset(device_line, 0xA5, DEVICE_LINE_SIZE);
  ResultCode result = prepare_install(list->count, list->values, source_path, dest_path,
                                      device_line, activation);
  check_prepare(major, keys, *list, result, source_path, dest_path, device_line,
                *activation);

  delete activation;
  delete[] device_line;
  delete[] dest_path;
  delete[] source_path;
  delete list;
  return 0;
}
