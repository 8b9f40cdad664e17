begin
  WRITELN('abc);
end.

(*expect
[Error] (2:11): String not terminated
*)
