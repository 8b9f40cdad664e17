// Hints do not stop a compile; the script still runs.
procedure Handler(S: string);
var
  Unused: Integer;
  Counter: Integer;
begin
  Counter := Length(S);
end;

begin
  WRITELN('ran');
end.

(*expect
[Hint] (4:3): Variable 'Unused' never used
ran
*)
