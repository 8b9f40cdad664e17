begin
  WRITELN(IntToStr(99999999999999999999999));
end.

(*expect
[Error] (2:20): Number out of range
*)
