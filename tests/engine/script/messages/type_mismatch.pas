var
  I: Integer;
begin
  I := 'text';
end.

(*expect
[Error] (4:8): Type mismatch
*)
