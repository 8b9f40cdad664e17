var
  A: Integer;
  a: string;
begin
end.

(*expect
[Error] (3:3): Duplicate identifier 'a'
*)
