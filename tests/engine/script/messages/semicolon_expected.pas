var
  S: string
begin
end.

(*expect
[Error] (3:1): Semicolon (';') expected
*)
