#pragma once
// The console's terminal shared with another writer of it: the progress
// line, which stands on the terminal's last line until the run writes
// there itself. Take clears that line and keeps the other writer out until
// Give; the run holds it only around its own writes of the console (and of
// the report, where the report goes to the same terminal), so that the
// console shows those as it would without the line.

class ConsoleShare {
 public:
  virtual void Take() = 0;
  virtual void Give() = 0;

 protected:
  ~ConsoleShare() = default;
};
