begin
  WRITELN(Copy('abc', 1));
end.

(*expect
[Error] (2:11): Invalid number of parameters
*)
