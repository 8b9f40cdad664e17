// A script of declarations only compiles; there is nothing to run.
procedure Handler(S: string; var Position: Integer);
begin
  Position := Position + 1;
end;

(*expect
*)
