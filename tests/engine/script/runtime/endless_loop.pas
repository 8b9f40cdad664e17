// A runaway loop is stopped by the step budget; try/except cannot keep it
// alive.
var
  N: Integer;
begin
  N := 0;
  try
    while True do
      Inc(N);
  except
    WRITELN('never');
  end;
end.

(*expect
! Step limit exceeded: The call ran out of its step budget (endless loop?) (Main 9:7)
*)
