procedure P(const S: string);
begin
  S := 'x';
end;

(*expect
[Error] (3:3): Variable expected
*)
