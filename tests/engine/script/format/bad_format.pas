// A format that does not fit its arguments is a run-time error.
begin
  WRITELN(Format('%d', ['text']));
end.

(*expect
! Conversion error: Format '%d' invalid or incompatible with argument (Main 3:3)
*)
