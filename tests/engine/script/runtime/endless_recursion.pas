function Deep(N: Integer): Integer;
begin
  Result := Deep(N + 1) + 1;
end;

begin
  WRITELN(IntToStr(Deep(0)));
end.

(*expect
! Call depth exceeded: Calls nested too deeply (endless recursion?) (Deep 3:3)
*)
